#pragma once

#include <QLabel>

namespace kestrune {

// A message shown over a canvas, centred by its layout: one line as wide as its text while that
// fits in the canvas less a margin on each side, wrapped at that width otherwise, never squeezed
// into a narrow column. Plain text only. Main thread only.
class MessageLabel : public QLabel {
    Q_OBJECT

public:
    // `canvas` is the widget the message stands over; its width bounds the message's.
    explicit MessageLabel(QWidget* canvas);

    static constexpr int canvasMargin = 28; // px kept free on each side of the canvas

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kestrune
