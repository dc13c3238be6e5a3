/*
 * Shows one QImage scaled to fit the widget with its aspect kept, drawn on white without
 * smoothing. setImage stores the image and asks the layout for a new size and a repaint.
 * heightForWidth lets the layout derive the height from the image's aspect. paintEvent draws into
 * the centred rectangle that imageRect computes.
 */
#include "KestruneLaser/Panels/EngravingThumbnail.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

EngravingThumbnail::EngravingThumbnail(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void EngravingThumbnail::setImage(const QImage& image)
{
    // Equal cache keys mean the same image data, so setting an unchanged image costs no relayout
    // and no repaint.
    if (image_.cacheKey() == image.cacheKey())
        return;
    image_ = image;
    updateGeometry();
    update();
}

int EngravingThumbnail::heightForWidth(int width) const
{
    if (image_.isNull() || image_.width() == 0)
        return 0;
    // Example: a 400×300 image at width 200 gives ceil(150) = 150. A 100×400 image gives 800,
    // which is capped at maxHeight, 185.
    const double height = std::ceil(static_cast<double>(width) * image_.height() / image_.width());
    return std::min(maxHeight, static_cast<int>(height));
}

QSize EngravingThumbnail::sizeHint() const
{
    const int width = 200;
    return {width, heightForWidth(width)};
}

QRect EngravingThumbnail::imageRect() const
{
    if (image_.isNull())
        return {};
    // The smaller ratio makes both sides fit. Example: a 400×100 image in a 200×185 widget gives
    // scale 0.5, so it is drawn 200×50, starting (185−50)/2 = 67 px from the top.
    const double scale = std::min(static_cast<double>(width()) / image_.width(), static_cast<double>(height()) / image_.height());
    const int shownWidth = static_cast<int>(std::round(image_.width() * scale));
    const int shownHeight = static_cast<int>(std::round(image_.height() * scale));
    return {(width() - shownWidth) / 2, (height() - shownHeight) / 2, shownWidth, shownHeight};
}

void EngravingThumbnail::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    const QRect target = imageRect();
    painter.fillRect(target, Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image_);
}

} // namespace kestrune
