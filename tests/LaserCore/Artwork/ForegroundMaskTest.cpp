/*
 * Tests Relief::foregroundMask on synthetic greyscale rasters. Invalid sizes and pixel counts are
 * refused with one message. A disc on a plain background comes back as a soft-edged mask of the
 * disc's area, at the source's size. Flat, faintly grained, single-speck and tiny images give
 * noSubject. Stops are checked both before the call and from another thread mid-run, where
 * BufferCount hooks OpenCV's default allocator to pause the masking thread at its first buffer and
 * to count how many buffers it asks for after the stop.
 */
#include "LaserCore/Artwork/Relief.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <numbers>
#include <string>
#include <thread>

using laser::LaserError;
using laser::Raster;
using laser::Relief;

namespace {

const std::string noSubject = "Vision не выделил объект. Импортируйте маску вручную.";

// Gives "mask" on success or the LaserError's description, so one EXPECT_EQ checks either outcome
// against a message.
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
    // A 2049 × 1 raster with a matching byte count, a raster with no rows, and a 4 × 4 raster
    // holding 15 bytes, one short of columns × rows.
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

        // Mask values are scaled to 0..1 so soft edge pixels count in part. For radius 120 the
        // disc's area is about 45,239 pixels, and the sum must lie within 3% of it.
        double area = 0;
        for (std::uint8_t value : mask.pixels)
            area += value / 255.0;
        const double discArea = std::numbers::pi * c.radius * c.radius;
        EXPECT_NEAR(area / discArea, 1, 0.03);
        const auto at = [&mask](std::int64_t x, std::int64_t y) { return mask.pixels[static_cast<std::size_t>(y * mask.columns + x)]; };
        EXPECT_EQ(at(c.columns / 2, c.rows / 2), 255);
        EXPECT_EQ(at(0, 0), 0);
        // A point a tenth of the radius beyond the disc's right edge, e.g. x = 320 + 132 = 452 in
        // the first case, must be background.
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
    // One black pixel at the centre, row 240 and column 320, on a background of 200.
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
    // The stop is requested before the call, so no masking work is expected before Cancelled.
    EXPECT_THROW(Relief::foregroundMask(disc(640, 480, 120, 40, 220), stop.get_token()), laser::Cancelled);
    // An invalid raster is refused before the stop is looked at.
    EXPECT_EQ(failureOf({1, 0, {}}), "Нет изображения для маски");
}

namespace {

// Counts the buffers OpenCV allocates on one thread for as long as it is installed; at the first
// of them `atFirst` runs, on that thread.
class BufferCount : public cv::MatAllocator {
public:
    // Installs itself as OpenCV's default allocator and forwards every request to the allocator it
    // replaced. The destructor restores that one, so nested instances must end in reverse order.
    explicit BufferCount(std::function<void()> atFirst = {})
        : atFirst_(std::move(atFirst)), previous_(cv::Mat::getDefaultAllocator())
    {
        cv::Mat::setDefaultAllocator(this);
    }
    ~BufferCount() override { cv::Mat::setDefaultAllocator(previous_); }
    BufferCount(const BufferCount&) = delete;
    BufferCount& operator=(const BufferCount&) = delete;

    // Counts from now on, on the calling thread only.
    void watchThisThread() { watched_ = std::this_thread::get_id(); }
    int buffers() const { return buffers_; }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
        cv::UMatUsageFlags usage) const override
    {
        // A default thread id matches no running thread, so nothing counts until watchThisThread.
        // The first counted allocation runs atFirst_ inside allocate, on the watched thread, which
        // blocks there if atFirst_ waits.
        if (std::this_thread::get_id() == watched_.load() && buffers_++ == 0 && atFirst_)
            atFirst_();
        return previous_->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return previous_->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { previous_->deallocate(data); }

private:
    std::function<void()> atFirst_;
    cv::MatAllocator* previous_;
    std::atomic<std::thread::id> watched_;
    // Mutable because the allocate overrides are const.
    mutable std::atomic<int> buffers_ = 0;
};

} // namespace

// Stopped from another thread once it is at work, past its look at the stop on entry (as it asks
// OpenCV for its first buffer): the mask gives up with Cancelled before the cut goes on, which
// the buffers it asks for after the stop show: a handful of the preparation's, where a whole
// mask asks for some dozens, most of them for the cut's iterations.
TEST(ForegroundMaskTest, StopsWhenAskedFromAnotherThread)
{
    Raster photograph = disc(640, 480, 120, 70, 180);
    auto& pixels = photograph.pixels.mutableBytes();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(pixels[i] + i * 2654435761u % 23);

    int whole = 0;
    {
        BufferCount count;
        // A full run on a watched async thread gives whole, the buffer count of a complete mask of
        // this photograph.
        std::async(std::launch::async, [&] {
            count.watchThisThread();
            Relief::foregroundMask(photograph);
        }).get();
        whole = count.buffers();
    }

    std::stop_source stop;
    std::promise<void> begun;
    std::promise<void> stopped;
    std::shared_future<void> stopRequested = stopped.get_future().share();
    // Signals that the mask has reached its first buffer, then holds it there until the stop has
    // been requested.
    BufferCount count([&] {
        begun.set_value();
        stopRequested.wait();
    });
    auto masking = std::async(std::launch::async, [&] {
        count.watchThisThread();
        return Relief::foregroundMask(photograph, stop.get_token());
    });
    // Two-minute bounds turn a hung mask into a failure instead of a hung test.
    ASSERT_EQ(begun.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    stop.request_stop();
    stopped.set_value();
    ASSERT_EQ(masking.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_THROW(masking.get(), laser::Cancelled);
    // One is subtracted for the buffer counted before the stop; the rest must stay under a quarter
    // of whole.
    EXPECT_LT(count.buffers() - 1, whole / 4) << "the cut went on after the stop (" << whole << " buffers in all)";
}
