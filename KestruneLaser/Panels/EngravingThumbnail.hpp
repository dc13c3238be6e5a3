#pragma once

#include <QImage>
#include <QWidget>

namespace kestrune {

// The predicted burn of the inspected layer: the grey image scaled to the available width, at
// most maxHeight high, aspect kept, drawn pixel by pixel (no smoothing) on white. Main thread only.
class EngravingThumbnail : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxHeight = 185;

    explicit EngravingThumbnail(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect imageRect() const;

    QImage image_;
};

} // namespace kestrune
