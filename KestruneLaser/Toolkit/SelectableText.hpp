#pragma once

#include <QTextEdit>

namespace kestrune {

// Read-only plain text that the user can select and copy (controller replies, GRBL parameters).
// It wraps anywhere, since a status report is one long word, and grows to show every line instead
// of scrolling. Main thread only.
class SelectableText : public QTextEdit {
    Q_OBJECT

public:
    explicit SelectableText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return toPlainText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

} // namespace kestrune
