#pragma once

#include <QLabel>

namespace kestrune {

// A message shown over a canvas, centred by its layout: one line as wide as its text while that
// fits in the canvas less a margin on each side, wrapped at that width otherwise, never squeezed
// into a narrow column. A word too long for a line (a layer's name can run to thousands of
// letters) ends in "…" where the line ends, and a text of more than a few lines ends in "…"
// after them. Plain text only. Main thread only.
class MessageLabel : public QLabel {
    Q_OBJECT

public:
    // `canvas` is the widget the message stands over; its width bounds the message's.
    explicit MessageLabel(QWidget* canvas);

    static constexpr int canvasMargin = 28; // px kept free on each side of the canvas
    static constexpr int maximumLines = 4;

    // Shows `message`, shortened to fit the canvas's width.
    void setMessage(const QString& message);
    const QString& message() const { return message_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int horizontalInset() const; // px the frame and the margins take across
    int room() const; // px a line of text may take
    void fit();

    QString message_;
};

} // namespace kestrune
