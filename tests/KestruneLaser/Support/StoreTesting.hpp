#pragma once

#include "KestruneLaser/Store/StudioStore.hpp"

#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Project.hpp"

#include "KestruneLaser/Support/FieldSpy.hpp"
#include "KestruneLaser/Support/QtPrinting.hpp"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <cstdint>
#include <vector>

namespace kestrune::test {

// Waits for every computation the store has started on its pool and applies what they posted.
// Settle timers that have not fired yet are not waited for.
inline void drainBackground(StudioStore& store)
{
    for (QThreadPool* pool : store.findChildren<QThreadPool*>())
        pool->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Spins the event loop until the condition holds; false after ten seconds.
template <typename Condition>
bool eventually(Condition condition)
{
    return QTest::qWaitFor(condition, 10'000);
}

inline laser::Layer rectangleAt(double x, double y, double width = 30, double height = 20)
{
    laser::Layer layer = laser::Layer::rectangle();
    layer.position = {x, y};
    layer.width = width;
    layer.height = height;
    return layer;
}

// A raster layer of columns × rows pixels in a 20 mm square, light at the top, dark at the bottom.
inline laser::Layer rasterLayer(std::int64_t columns = 8, std::int64_t rows = 8)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns * rows));
    for (std::int64_t row = 0; row < rows; ++row) {
        for (std::int64_t column = 0; column < columns; ++column)
            pixels[static_cast<std::size_t>(row * columns + column)] = static_cast<std::uint8_t>(255 - row * 255 / rows);
    }
    laser::Raster raster;
    raster.columns = columns;
    raster.rows = rows;
    raster.pixels = std::move(pixels);
    laser::Layer layer("Растр", 20, 20, {}, std::move(raster));
    layer.operation = laser::Operation::grayscale;
    return layer;
}

// A 64 × 48 photograph: a dark square on white, an object the foreground mask finds.
inline laser::Layer photoLayer()
{
    constexpr std::int64_t columns = 64;
    constexpr std::int64_t rows = 48;
    std::vector<std::uint8_t> pixels(columns * rows, 255);
    for (std::int64_t row = rows / 4; row < rows * 3 / 4; ++row) {
        for (std::int64_t column = columns / 4; column < columns * 3 / 4; ++column)
            pixels[static_cast<std::size_t>(row * columns + column)] = 20;
    }
    return laser::Layer("Фото", 20, 20, {}, laser::Raster{columns, rows, std::move(pixels)});
}

inline laser::Project projectWith(std::vector<laser::Layer> layers)
{
    laser::Project project;
    project.layers = std::move(layers);
    return project;
}

} // namespace kestrune::test
