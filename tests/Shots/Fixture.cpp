/*
 * Builds the sample project that most pictures open: a cartouche frame, a lettering layer, a star,
 * a generated grayscale raster and a twice-passed ellipse, each placed by hand on the bed. The
 * layer order is relied on elsewhere, where index 1 is taken as the lettering and index 3 as the
 * raster.
 */
#include "ShotScene.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/DesignShape.hpp"

#include <cmath>

namespace kestrune::shots {

namespace {

// Concentric rings fading outwards: a photo-like raster whose preview shows the tone settings.
laser::Layer ringsLayer()
{
    constexpr std::int64_t side = 240;
    laser::Raster raster;
    raster.columns = side;
    raster.rows = side;
    // One byte per pixel, row-major, 240 × 240 = 57 600 bytes, indexed as row * side + column.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side));
    for (std::int64_t row = 0; row < side; ++row) {
        for (std::int64_t column = 0; column < side; ++column) {
            const double dx = (static_cast<double>(column) - side / 2.0) / side;
            const double dy = (static_cast<double>(row) - side / 2.0) / side;
            const double radius = std::sqrt(dx * dx + dy * dy);
            // At the centre the radius is 0, so the tone is 0.5 + 0.5 · 1 · 1 = 1 (255). From
            // radius 1/1.6 = 0.625 outwards the fade factor is 0, so the tone stays at 0.5 (127);
            // the corners, at about 0.707, land there.
            const double tone = 0.5 + 0.5 * std::cos(radius * 40) * std::max(0.0, 1 - radius * 1.6);
            pixels[static_cast<std::size_t>(row * side + column)]
                = static_cast<std::uint8_t>(std::clamp(tone, 0.0, 1.0) * 255);
        }
    }
    raster.pixels = std::move(pixels);
    laser::Layer layer("Кольца", 46, 46, {}, std::move(raster));
    layer.operation = laser::Operation::grayscale;
    layer.position = {170, 60};
    layer.interval = 0.4;
    layer.power = 60;
    return layer;
}

} // namespace

laser::Project fixtureProject()
{
    laser::Project project;
    project.machine.laser = laser::LaserModel::sculpfunS30;

    laser::Layer frame = laser::DesignShape(laser::DesignShape::cartouche).layer();
    frame.position = {30, 70};
    frame.width = 110;
    frame.height = 70;

    laser::Layer lettering = laser::Artwork::text("Мастерская");
    lettering.position = {45, 95};
    lettering.width = 80;
    lettering.height = lettering.height * 80 / 50;
    lettering.name = "Надпись";

    laser::Layer star = laser::DesignShape(laser::DesignShape::star).layer();
    star.position = {78, 40};

    laser::Layer ellipse = laser::Layer::ellipse();
    ellipse.position = {240, 130};
    ellipse.power = 35;
    ellipse.passes = 2;

    // Lettering must stay at index 1 and the rings at index 3, because the pictures select layers
    // by these positions.
    project.layers = {frame, lettering, star, ringsLayer(), ellipse};
    return project;
}

} // namespace kestrune::shots
