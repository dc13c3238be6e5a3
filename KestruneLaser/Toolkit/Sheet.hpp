#pragma once

#include <QDialog>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace kestrune {

class ScreenFit;

// A dialog of the studio (the engraving and tracing sheets, an alert): its content above a row
// of buttons. It is as large as they ask, following the content as it grows and shrinks, but
// never larger than the free area of its screen (see ScreenFit): where that area is smaller, the
// content scrolls and the buttons stay whole below it. Main thread only.
class Sheet : public QDialog {
    Q_OBJECT

public:
    // The style's own padding or spacing.
    static constexpr int styleMetric = -1;

    // `padding` around the content and the buttons, `spacing` between the content's items and
    // above the buttons; points, or styleMetric.
    Sheet(int padding, int spacing, QWidget* parent = nullptr);

    // Where the subclass lays out its content, top to bottom, and its buttons.
    QVBoxLayout* content() const { return content_; }
    QHBoxLayout* buttonRow() const { return buttons_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fit(QSize room);

    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    ScreenFit* screenFit_ = nullptr;
};

} // namespace kestrune
