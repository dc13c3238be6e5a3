#include "LaserCore/Artwork/Relief.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <numbers>
#include <string>
#include <thread>

using laser::LaserError;
using laser::Raster;
using laser::Relief;

namespace {

const std::string noSubject = "Vision не выделил объект. Импортируйте маску вручную.";

std::string failureOf(const Raster& source)
{
    try {
        Relief::foregroundMask(source);
        return "mask";
    } catch (const LaserError& error) {
        return error.errorDescription();
    }
}

Raster disc(std::int64_t columns, std::int64_t rows, double radius, std::uint8_t subject, std::uint8_t background)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns * rows), background);
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < columns; ++x)
            if (std::hypot(x + 0.5 - columns / 2.0, y + 0.5 - rows / 2.0) <= radius)
                pixels[static_cast<std::size_t>(y * columns + x)] = subject;
    return Raster{columns, rows, std::move(pixels)};
}

} // namespace

TEST(ForegroundMaskTest, InvalidRasterHasNoImageForAMask)
{
    const Raster cases[] = {
        {2049, 1, std::vector<std::uint8_t>(2049, 0)},
        {1, 0, {}},
        {4, 4, std::vector<std::uint8_t>(15, 0)},
    };
    for (const Raster& raster : cases)
        EXPECT_EQ(failureOf(raster), "Нет изображения для маски") << raster.columns << " × " << raster.rows;
}

TEST(ForegroundMaskTest, DiscOnAPlainBackgroundIsTheSubject)
{
    struct Case {
        std::int64_t columns;
        std::int64_t rows;
        double radius;
        std::uint8_t subject;
        std::uint8_t background;
    };
    const Case cases[] = {
        {640, 480, 120, 40, 220},
        {300, 200, 50, 230, 30}, // light on dark, below the working size
        {1500, 1000, 280, 70, 190}, // shrunk for the cut and scaled back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " × " + std::to_string(c.rows));
        const Raster source = disc(c.columns, c.rows, c.radius, c.subject, c.background);
        const Raster mask = Relief::foregroundMask(source);
        ASSERT_EQ(mask.columns, c.columns);
        ASSERT_EQ(mask.rows, c.rows);
        ASSERT_EQ(mask.pixels.size(), source.pixels.size());

        double area = 0;
        for (std::uint8_t value : mask.pixels)
            area += value / 255.0;
        const double discArea = std::numbers::pi * c.radius * c.radius;
        EXPECT_NEAR(area / discArea, 1, 0.03);
        const auto at = [&mask](std::int64_t x, std::int64_t y) { return mask.pixels[static_cast<std::size_t>(y * mask.columns + x)]; };
        EXPECT_EQ(at(c.columns / 2, c.rows / 2), 255);
        EXPECT_EQ(at(0, 0), 0);
        EXPECT_EQ(at(c.columns / 2 + static_cast<std::int64_t>(c.radius * 1.1), c.rows / 2), 0);
        EXPECT_TRUE(std::any_of(mask.pixels.begin(), mask.pixels.end(), [](std::uint8_t v) { return v > 0 && v < 255; }))
            << "the edge is hard";
        EXPECT_EQ(Relief::foregroundMask(source), mask) << "the same raster gave another mask";
    }
}

TEST(ForegroundMaskTest, ImageWithoutASubjectGivesTheMessage)
{
    std::vector<std::uint8_t> grain(640 * 480);
    for (std::size_t i = 0; i < grain.size(); ++i)
        grain[i] = static_cast<std::uint8_t>(126 + (i * 7919 % 5));
    const Raster faint{640, 480, std::move(grain)};
    Raster speck{640, 480, std::vector<std::uint8_t>(640 * 480, 200)};
    speck.pixels.mutableBytes()[240 * 640 + 320] = 0;
    const Raster cases[] = {
        {640, 480, std::vector<std::uint8_t>(640 * 480, 128)},
        faint,
        speck,
        {1, 1, {0}},
        disc(6, 6, 2, 0, 255),
    };
    for (const Raster& raster : cases)
        EXPECT_EQ(failureOf(raster), noSubject) << raster.columns << " × " << raster.rows;
}

TEST(ForegroundMaskTest, StopsWhenAsked)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(Relief::foregroundMask(disc(640, 480, 120, 40, 220), stop.get_token()), laser::Cancelled);
    // An invalid raster is refused before the stop is looked at.
    EXPECT_EQ(failureOf({1, 0, {}}), "Нет изображения для маски");
}

// Stopped from another thread while it works on a full-size photograph (a grey subject on a
// grainy backdrop, which keeps the cut busy): the mask gives up with Cancelled. The test waits
// for the mask to end, never for a stretch of time; how soon it ends is the benchmark's matter.
TEST(ForegroundMaskTest, StopsWhenAskedFromAnotherThread)
{
    Raster photograph = disc(2048, 2048, 700, 70, 180);
    auto& pixels = photograph.pixels.mutableBytes();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(pixels[i] + i * 2654435761u % 23);
    std::stop_source stop;
    std::atomic<bool> started = false;
    auto masking = std::async(std::launch::async, [&] {
        started = true;
        return Relief::foregroundMask(photograph, stop.get_token());
    });
    while (!started)
        std::this_thread::yield();
    stop.request_stop();
    ASSERT_EQ(masking.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_THROW(masking.get(), laser::Cancelled);
}
