#include "LaserCore/Model/PixelBuffer.hpp"
#include "LaserCore/Model/Project.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace laser;

TEST(PixelBufferTest, CopiesShareTheBytesUntilOneWrites)
{
    const PixelBuffer original{1, 2, 3};
    PixelBuffer copy = original;
    EXPECT_EQ(copy.data(), original.data());
    EXPECT_EQ(copy.id(), original.id());

    copy.mutableBytes()[0] = 9;
    EXPECT_EQ(original.bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(copy.bytes(), (std::vector<std::uint8_t>{9, 2, 3}));
    EXPECT_NE(copy.data(), original.data());
    EXPECT_NE(copy.id(), original.id());

    // A sole owner writes in place, but under a new id: a cache keyed by the old one must miss.
    const std::uint8_t* before = copy.data();
    const std::uint64_t oldId = copy.id();
    copy.mutableBytes()[1] = 8;
    EXPECT_EQ(copy.data(), before);
    EXPECT_NE(copy.id(), oldId);
    EXPECT_EQ(copy.bytes(), (std::vector<std::uint8_t>{9, 8, 3}));
    EXPECT_EQ(original.bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A cache keyed by the id learns from lifetime() when the id is gone for good: when the last
// copy goes, and when a sole owner writes under a new id.
TEST(PixelBufferTest, LifetimeEndsWithTheLastHolderOfTheId)
{
    EXPECT_TRUE(PixelBuffer().lifetime().expired());

    auto original = std::make_unique<PixelBuffer>(PixelBuffer{1, 2, 3});
    const std::weak_ptr<const void> lifetime = original->lifetime();
    PixelBuffer copy = *original;
    original.reset();
    EXPECT_FALSE(lifetime.expired()) << "a copy still holds the id";

    const std::uint8_t* before = copy.data();
    copy.mutableBytes()[0] = 9; // the sole owner: in place, under a new id
    EXPECT_EQ(copy.data(), before);
    EXPECT_TRUE(lifetime.expired());

    const std::weak_ptr<const void> written = copy.lifetime();
    EXPECT_FALSE(written.expired());
    copy = PixelBuffer{4};
    EXPECT_TRUE(written.expired());
}

TEST(PixelBufferTest, EqualityComparesBytesUnlessTheBufferIsShared)
{
    const PixelBuffer a{1, 2, 3};
    EXPECT_EQ(a, PixelBuffer(a));
    EXPECT_EQ(a, (PixelBuffer{1, 2, 3}));
    EXPECT_NE(a, (PixelBuffer{1, 2, 4}));
    EXPECT_NE(a, (PixelBuffer{1, 2}));
    EXPECT_NE(a, PixelBuffer());

    PixelBuffer empty;
    EXPECT_EQ(empty.id(), 0u);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty, PixelBuffer(std::vector<std::uint8_t>()));
    empty.mutableBytes();
    EXPECT_EQ(empty, PixelBuffer());
    EXPECT_NE(empty.id(), 0u);

    // Fresh buffers never reuse an id, even at the address of one just freed.
    std::uint64_t last = 0;
    for (int i = 0; i < 3; ++i) {
        const PixelBuffer fresh{7};
        EXPECT_GT(fresh.id(), last);
        last = fresh.id();
    }
}

// Background tasks take copies of the project and may edit their own: the editor's project and
// every other copy keep their pixels.
TEST(PixelBufferTest, ProjectCopiesEditedOnSeveralThreadsStayIndependent)
{
    Project project;
    project.layers.push_back(Layer("Фото", 50, 50, {}, Raster{64, 64, std::vector<std::uint8_t>(64 * 64, 128)}));
    const Project untouched = project;

    constexpr int threadCount = 4;
    std::vector<Project> copies(threadCount, project);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&copies, t] {
            for (std::uint8_t& pixel : copies[static_cast<std::size_t>(t)].layers[0].raster->pixels.mutableBytes())
                pixel = static_cast<std::uint8_t>(t);
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(project, untouched);
    EXPECT_EQ(project.layers[0].raster->pixels.data(), untouched.layers[0].raster->pixels.data());
    for (int t = 0; t < threadCount; ++t) {
        const PixelBuffer& pixels = copies[static_cast<std::size_t>(t)].layers[0].raster->pixels;
        EXPECT_EQ(pixels, PixelBuffer(std::vector<std::uint8_t>(64 * 64, static_cast<std::uint8_t>(t)))) << t;
        EXPECT_NE(copies[static_cast<std::size_t>(t)], project) << t;
    }
}
