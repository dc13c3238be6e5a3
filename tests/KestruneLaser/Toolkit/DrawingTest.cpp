/*
 * Tests drawing helpers: GreyImage turns a laser::Raster into an 8-bit grey QImage and caches the
 * image per pixel buffer, ContourPreview fits a layer's contours into a widget and paints them,
 * and Icons and Theme supply glyphs, colours and fonts. The GreyImage tests watch the cache
 * through cacheKey and cachedCount, clearing it at start and end so each counts from zero.
 */
#include "KestruneLaser/Toolkit/ContourPreview.hpp"
#include "KestruneLaser/Toolkit/GreyImage.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QImage>
#include <QPainter>

#include <optional>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Row-major pixels holding index × 7 cut to a byte, so values wrap past 255 (index 37 gives 3) and
// each pixel's place can be read from its value.
laser::Raster raster(std::int64_t columns, std::int64_t rows)
{
    std::vector<std::uint8_t> pixels;
    for (std::int64_t index = 0; index < columns * rows; ++index)
        pixels.push_back(static_cast<std::uint8_t>(index * 7));
    return laser::Raster{columns, rows, std::move(pixels)};
}

TEST(GreyImageTest, RowsTopDownOneBytePerPixel)
{
    const laser::Raster source = raster(5, 3); // odd width: the image pads its lines, the raster does not
    const QImage image = GreyImage::make(source);
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(qGray(image.pixel(0, 0)), 0);
    // Pixel (x, y) is index y × 5 + x: (4, 2) is 14 and (1, 1) is 6, which checks that the rows
    // stay in place despite the image's line padding.
    EXPECT_EQ(qGray(image.pixel(4, 2)), 14 * 7);
    EXPECT_EQ(qGray(image.pixel(1, 1)), 6 * 7);

    EXPECT_TRUE(GreyImage::make(laser::Raster{0, 0, {}}).isNull());
    // Three bytes for a 2 × 2 raster do not match its size and give a null image, as does a width
    // of 2049.
    EXPECT_TRUE(GreyImage::make(laser::Raster{2, 2, {1, 2, 3}}).isNull());
    EXPECT_TRUE(GreyImage::make(raster(2049, 1)).isNull());
    EXPECT_TRUE(GreyImage::image(laser::Raster{2, 2, {1, 2, 3}}).isNull());
}

TEST(GreyImageTest, BuiltOncePerPixelBufferAndNeverStale)
{
    GreyImage::clearCache();
    laser::Raster source = raster(64, 32);
    const QImage first = GreyImage::image(source);
    EXPECT_EQ(GreyImage::image(source).cacheKey(), first.cacheKey());
    EXPECT_EQ(GreyImage::cachedCount(), 1u);

    const laser::Raster copy = source; // copies share the buffer and its image
    EXPECT_EQ(GreyImage::image(copy).cacheKey(), first.cacheKey());

    source.pixels.mutableBytes()[0] = 200; // a written buffer is a new buffer
    const QImage changed = GreyImage::image(source);
    EXPECT_NE(changed.cacheKey(), first.cacheKey());
    EXPECT_EQ(qGray(changed.pixel(0, 0)), 200);
    EXPECT_EQ(qGray(GreyImage::image(copy).pixel(0, 0)), 0);
    EXPECT_EQ(GreyImage::cachedCount(), 2u);

    const laser::Raster other = raster(8, 8);
    GreyImage::image(other);
    EXPECT_EQ(GreyImage::cachedCount(), 3u);
    GreyImage::clearCache();
}

// Each edit of a layer brings a new engraving preview in place of the last: the image of one
// that no raster holds any more leaves the cache, far below the budget.
TEST(GreyImageTest, ImagesGoWithTheLastRasterOfTheirBuffer)
{
    GreyImage::clearCache();
    const laser::Raster kept = raster(16, 16);
    GreyImage::image(kept);
    std::optional<laser::Raster> preview;
    // Each new preview replaces the last, so the count stays at 2, the kept image and the current
    // one, without any call to dropUnused.
    for (int edit = 0; edit < 50; ++edit) {
        preview = raster(64, 64 + edit);
        GreyImage::image(*preview);
        EXPECT_EQ(GreyImage::cachedCount(), 2u) << "edit " << edit;
    }
    std::optional<laser::Raster> written = kept;
    written->pixels.mutableBytes()[0] = 1;
    GreyImage::image(*written);
    written.reset(); // a written copy has a buffer of its own, gone with it
    preview.reset();
    GreyImage::dropUnused();
    EXPECT_EQ(GreyImage::cachedCount(), 1u) << "only the kept raster's image";
    GreyImage::clearCache();
}

TEST(ContourPreviewTest, FitsTheLayerBoxWithMarginsAndTurnsYDown)
{
    const std::vector<laser::Contour> square{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true}};
    // 40 × 20 mm in 118 × 118 points: scale 2.5, box 100 × 50 centred.
    const QPainterPath path = ContourPreview::path(square, 40, 20, QSizeF(118, 118));
    // Contour points are fractions of the layer's width and height, as the unit square fills the
    // whole 100 × 50 box; (118 − 100) / 2 = 9 and (118 − 50) / 2 = 34 place it.
    EXPECT_EQ(path.boundingRect(), QRectF(9, 34, 100, 50));
    EXPECT_EQ(path.elementAt(0), QPointF(9, 84)); // (0, 0) is the lower-left corner
    EXPECT_EQ(path.fillRule(), Qt::OddEvenFill);

    EXPECT_TRUE(ContourPreview::path(square, 0, 20, QSizeF(118, 118)).isEmpty());
    const std::vector<laser::Contour> withEmpty{{{}, true}, {{{0, 0}, {1, 1}}, false}};
    // The empty contour adds no elements; the open two-point contour adds a move and a line and is
    // not closed.
    EXPECT_EQ(ContourPreview::path(withEmpty, 10, 10, QSizeF(118, 118)).elementCount(), 2);
}

TEST(ContourPreviewTest, EvenOddFillLeavesTheHoleOpenAndOutlinesOnlyStroke)
{
    laser::Layer layer;
    layer.width = 10;
    layer.height = 10;
    layer.contours = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {{{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}}, true}, // same winding: only even-odd opens it
    };
    ContourPreview preview;
    preview.resize(118, 118);
    preview.setLayer(layer);
    preview.setInk(Qt::black);
    const auto render = [&] {
        QImage image(preview.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // Renders without the widget's background, so any pixel left white is one the preview did
        // not paint.
        preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QImage filled = render();
    // In the 100 × 100 box starting at 9, the inner ring spans 39 to 79, so (59, 59) lies in the
    // hole and (20, 20) only in the outer ring.
    EXPECT_EQ(filled.pixelColor(20, 20), QColor(Qt::black)); // inside the outer ring
    EXPECT_EQ(filled.pixelColor(59, 59), QColor(Qt::white)); // the hole
    EXPECT_EQ(filled.pixelColor(3, 3), QColor(Qt::white)); // the margin stays transparent

    preview.setOutlineOnly(true);
    QImage outlined = render();
    EXPECT_EQ(outlined.pixelColor(20, 20), QColor(Qt::white));
    // (9, 59) is on the outer ring's left edge, so the stroke alone inks it.
    EXPECT_NE(outlined.pixelColor(9, 59), QColor(Qt::white));

    preview.setLayer(std::nullopt);
    EXPECT_EQ(render().pixelColor(20, 20), QColor(Qt::white));
}

TEST(IconsTest, EveryGlyphDrawsInsideItsBox)
{
    for (int index = 0; index < Icons::nameCount; ++index) {
        const auto name = static_cast<Icons::Name>(index);
        const QPixmap pixmap = Icons::icon(name, Qt::black).pixmap(QSize(32, 32));
        const QImage image = pixmap.toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        // A pixel counts as ink above half opacity; each glyph must ink more than 20 of the 1024
        // pixels and fewer than 512.
        EXPECT_GT(inked, 20) << index;
        EXPECT_LT(inked, 32 * 32 / 2) << index;
    }
}

TEST(ThemeTest, AccentIsTheWindowsTeal)
{
    const QColor accent = Theme::accent();
    EXPECT_EQ(accent, QColor::fromRgbF(0.17f, 0.68f, 0.64f));
    EXPECT_EQ(Theme::font(Theme::TextRole::headline).bold(), true);
}

} // namespace
} // namespace kestrune
