#pragma once

#include <QLabel>

namespace kestrune {

// A label limited to one line: text that does not fit ends in an ellipsis. text() and the
// accessible text stay the whole text; only the drawing is cut. Shows plain text only, since
// what it shows comes from outside (controller replies, file names, messages). Main thread only.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The width of the text's start only: a layout never shapes a long text as a whole.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrune
