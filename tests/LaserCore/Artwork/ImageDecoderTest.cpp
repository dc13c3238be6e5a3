#include "LaserCore/Artwork/ImageDecoder.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include "Support/ChildProcesses.hpp"
#include "Support/CraftedImages.hpp"
#include "Support/Failure.hpp"
#include "Support/HeifFiles.hpp"
#include "Support/HostileImages.hpp"
#include "Support/ImageFiles.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>
#include <thread>

using laser::Artwork;
using laser::ImageDecoder;
using laser::Layer;
using laser::test::encodedImage;
using laser::test::failureOf;
using laser::test::TemporaryDirectory;
using laser::test::TestImage;
using laser::test::writeFile;

namespace {

namespace fs = std::filesystem;

// The helper as the tests' build puts it, beside the test program, where the studio looks.
const ImageDecoder& helper()
{
    static const ImageDecoder decoder(ImageDecoder::besideThisProgram());
    return decoder;
}

// A stand-in for the helper: a shell script with this body.
fs::path script(const TemporaryDirectory& folder, const std::string& name, const std::string& body)
{
    const fs::path path = folder / name;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TestImage gradient(int columns, int rows, int bands)
{
    TestImage image = TestImage::filled(columns, rows, std::vector<std::uint16_t>(static_cast<std::size_t>(bands), 0));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            std::vector<std::uint16_t> pixel;
            for (int band = 0; band < bands; ++band)
                pixel.push_back(static_cast<std::uint16_t>((x * 7 + y * 3 + band * 50) % 256));
            if (bands == 2 || bands == 4)
                pixel.back() = static_cast<std::uint16_t>(x < columns / 2 ? 255 : 90);
            image.set(x, y, pixel);
        }
    return image;
}

TEST(ImageDecoderTest, TheHelperMakesTheLayerThisProcessWould)
{
    TemporaryDirectory folder;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"photo.jpg", encodedImage(gradient(3000, 2000, 3), ".jpg[Q=90]")},
        {"turned.jpg", encodedImage(gradient(60, 30, 3), ".jpg", 6)},
        {"transparent.png", encodedImage(gradient(100, 50, 4), ".png")},
        {"opaque grey.png", encodedImage(gradient(70, 90, 1), ".png")},
        {"deep.png", encodedImage(TestImage::filled(40, 20, {30000, 9000, 60000}, true), ".png")},
        {"scan.tif", encodedImage(gradient(50, 40, 3), ".tif")},
        {"old.bmp", encodedImage(gradient(33, 17, 3), ".bmp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, c.bytes);
        const Layer apart = helper().image(folder / c.name);
        const Layer here = Artwork::image(folder / c.name);
        EXPECT_EQ(apart.name, here.name);
        EXPECT_EQ(apart.raster, here.raster);
        EXPECT_EQ(apart.mask, here.mask);
        EXPECT_EQ(apart.width, here.width);
        EXPECT_EQ(apart.height, here.height);
    }
    fs::copy_file(laser::test::dataPath("halves.heic"), folder / "phone.heic");
    EXPECT_EQ(helper().image(folder / "phone.heic").raster, Artwork::image(folder / "phone.heic").raster);

    // The outcome reports what the helper used.
    const ImageDecoder::Outcome outcome = helper().run(cases[0].bytes);
    EXPECT_EQ(outcome.end, ImageDecoder::End::decoded);
    EXPECT_GT(outcome.peakBytes, 0);
}

TEST(ImageDecoderTest, TheFilesOwnRefusalsComeBeforeTheHelper)
{
    TemporaryDirectory folder;
    fs::create_directory(folder / "folder.png");
    EXPECT_EQ(failureOf([&] { helper().image(folder / "folder.png"); }), "Выберите обычный файл");
    writeFile(folder / "large.png", std::string(Artwork::maxImageBytes + 1, '\0'));
    EXPECT_EQ(failureOf([&] { helper().image(folder / "large.png"); }), laser::test::limitMessage);
    try {
        helper().image(folder / "missing.png");
        ADD_FAILURE() << "a missing file was decoded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// However the helper ends without a picture, the user reads one text that names the file; a
// small file refused for its structure does not hear about file sizes.
TEST(ImageDecoderTest, EveryOtherEndIsOneMessageNamingTheFile)
{
    TemporaryDirectory folder;
    writeFile(folder / "notes.png", "Это не картинка.");
    writeFile(folder / "cut.png", encodedImage(gradient(64, 64, 3), ".png").substr(0, 300));
    // Refused before decoding for a structure no real file has (PNG chunks beyond the bound).
    std::string chunks;
    for (int chunk = 0; chunk < 70'000; ++chunk)
        chunks += std::string("\0\0\0\0prIv\x5e\x3f\x1a\x6b", 12);
    writeFile(folder / "chunks.png", encodedImage(gradient(8, 8, 1), ".png").insert(33, chunks));
    writeFile(folder / "plain.png", encodedImage(gradient(8, 8, 1), ".png"));
    const std::string message = "Изображение «%» не удалось прочитать: файл повреждён или слишком сложен";
    const auto expected = [&message](const std::string& name) {
        std::string text = message;
        return text.replace(text.find('%'), 1, name);
    };
    for (const char* name : {"notes.png", "cut.png", "chunks.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { helper().image(folder / name); }), expected(name));
    }
    EXPECT_EQ(helper().run("Это не картинка.").end, ImageDecoder::End::refused);

    // The header of a 1 × 1 grey result and its pixel, as printf writes them.
    const std::string onePixel = "KLDI\\001\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000\\177";
    // Stand-ins for a helper that crashes, is killed, says something else or fails otherwise.
    struct Case {
        const char* name;
        std::string body;
        ImageDecoder::End end;
    };
    const Case cases[] = {
        {"crash", "kill -SEGV $$", ImageDecoder::End::signalled},
        {"processor limit", "kill -XCPU $$", ImageDecoder::End::signalled},
        {"text", "echo 'Segmentation fault'", ImageDecoder::End::failed},
        {"too much", "head -c 16 /dev/zero; exec cat /dev/zero", ImageDecoder::End::failed},
        {"status", "exit 1", ImageDecoder::End::failed},
        {"half a result", "printf 'KLDI\\001\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000'", ImageDecoder::End::failed},
        // Every pixel, but not the end the helper writes after them.
        {"no end", "printf '" + onePixel + "'", ImageDecoder::End::failed},
        {"killed before its end", "printf '" + onePixel + "'; kill -KILL $$", ImageDecoder::End::signalled},
        {"another end", "printf '" + onePixel + "!'", ImageDecoder::End::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = script(folder, c.name, c.body);
        const ImageDecoder::Outcome outcome = ImageDecoder(program).run("image");
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_FALSE(outcome.image);
        EXPECT_EQ(failureOf([&] { ImageDecoder(program).image(folder / "plain.png"); }), expected("plain.png"));
    }
    // A result as the helper writes it is taken from a stand-in too: the end above is what failed.
    const fs::path whole = script(folder, "whole",
        "printf '" + onePixel + ".'");
    ASSERT_EQ(ImageDecoder(whole).run("image").end, ImageDecoder::End::decoded);
    EXPECT_EQ(ImageDecoder(whole).run("image").image->grey.pixels, laser::PixelBuffer({127}));

    EXPECT_THROW(ImageDecoder(folder / "no helper").run("image"), std::system_error);
}

// The studio takes the pixels as soon as the whole result and its end are there, without waiting
// for the helper to exit; the helper is ended and waited for later, at the latest as the decoder goes.
TEST(ImageDecoderTest, AWholeResultIsTakenBeforeTheHelperEnds)
{
    TemporaryDirectory folder;
    writeFile(folder / "dot.png", encodedImage(gradient(8, 8, 1), ".png"));
    const fs::path lingering = script(folder, "lingering",
        "printf 'KLDI\\001\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000\\177.'; exec sleep 600");
    const std::string before = laser::test::childProcesses();
    {
        const ImageDecoder decoder(lingering);
        auto imported = std::async(std::launch::async, [&] { return decoder.image(folder / "dot.png"); });
        // Well before the wall limit would end the helper (and fail the import).
        ASSERT_EQ(imported.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const Layer layer = imported.get();
        ASSERT_TRUE(layer.raster);
        EXPECT_EQ(layer.raster->pixels, laser::PixelBuffer({127}));
    }
    EXPECT_EQ(laser::test::childProcesses(), before) << "the helper is killed and waited for as the decoder goes";
}

TEST(ImageDecoderTest, AStopEndsTheHelperAtOnce)
{
    TemporaryDirectory folder;
    writeFile(folder / "photo.png", encodedImage(gradient(8, 8, 1), ".png"));
    const fs::path sleeper = script(folder, "sleeper", "exec sleep 600");
    const std::string before = laser::test::childProcesses(); // other tests' helpers waiting for a file
    std::stop_source stop;
    auto waited = std::async(std::launch::async, [&] { return ImageDecoder(sleeper).image(folder / "photo.png", stop.get_token()); });
    const auto started = std::chrono::steady_clock::now();
    while (laser::test::childProcesses() == before && std::chrono::steady_clock::now() - started < std::chrono::minutes(1))
        std::this_thread::yield();
    ASSERT_NE(laser::test::childProcesses(), before);
    stop.request_stop();
    // The wait returns well before the sleeper would have ended by itself.
    ASSERT_EQ(waited.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_THROW(waited.get(), laser::Cancelled);
    EXPECT_EQ(laser::test::childProcesses(), before) << "the helper is killed and waited for";

    stop = std::stop_source();
    stop.request_stop();
    EXPECT_THROW(ImageDecoder(sleeper).image(folder / "photo.png", stop.get_token()), laser::Cancelled);
}

// Compressed text is left out unread. The decoder would otherwise inflate every text chunk (up to
// its own 8 MB a chunk) and keep the text with the picture: 150 of them, 1.2 GB, are more than the
// helper may hold.
TEST(ImageDecoderTest, CompressedTextIsNeverInflated)
{
    static_assert(150 * std::int64_t{7'900'000} > ImageDecoder::memoryBytes);
    const std::string plain = encodedImage(gradient(64, 48, 3), ".png");
    const std::string text = laser::test::pngChunk("zTXt", std::string("Comment\0\0", 9) + laser::test::zeroStream(7'900'000));
    std::string chunks;
    for (int chunk = 0; chunk < 150; ++chunk)
        chunks += text;
    const ImageDecoder::Outcome withText = helper().run(laser::test::withChunksAfterHeader(plain, chunks));
    ASSERT_EQ(withText.end, ImageDecoder::End::decoded);
    EXPECT_EQ(withText.image, helper().run(plain).image);
}

// The limits the helper runs under, as the kernel holds them for it while it decodes.
TEST(ImageDecoderTest, TheHelperRunsUnderItsLimits)
{
    const std::string slow = laser::test::progressiveJpeg(12000, 13);
    auto decoding = std::async(std::launch::async, [&slow] { return helper().run(slow); });
    std::string limits;
    const auto started = std::chrono::steady_clock::now();
    while (limits.find("Max cpu time") == std::string::npos && std::chrono::steady_clock::now() - started < std::chrono::minutes(1)) {
        std::istringstream pids(laser::test::childProcesses());
        pid_t pid = 0;
        if (pids >> pid) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
            std::stringstream text;
            text << in.rdbuf();
            // Set by the helper itself before it reads a byte, the processor limit last: the program
            // may still be starting.
            if (text.str().find("Max cpu time              10") != std::string::npos)
                limits = text.str();
        }
        std::this_thread::yield();
    }
    const auto line = [&limits](const std::string& name) {
        const auto at = limits.find(name);
        return at == std::string::npos ? std::string() : limits.substr(at, limits.find('\n', at) - at);
    };
    const auto fields = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    };
    EXPECT_EQ(fields(line("Max cpu time")), (std::vector<std::string>{"Max", "cpu", "time", "10", "11", "seconds"}));
    EXPECT_EQ(fields(line("Max core file size")), (std::vector<std::string>{"Max", "core", "file", "size", "0", "0", "bytes"}));
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EQ(fields(line("Max data size")),
        (std::vector<std::string>{"Max", "data", "size", "1073741824", "1073741824", "bytes"}));
#endif
    EXPECT_EQ(decoding.get().end, ImageDecoder::End::signalled);
}

// Files whose decoding costs far more than their header says end within the helper's limits:
// processor time (user and system) at most the limit and the second of grace before SIGKILL,
// memory at most the limit.
TEST(ImageDecoderTest, HostileFilesEndWithinTheLimits)
{
    TemporaryDirectory folder;
    enum class Expect { imports, refused, either };
    struct Case {
        const char* name;
        std::string bytes;
        Expect expect;
    };
    const Case cases[] = {
        // 883 scans of 2.25 million blocks each: half a minute of decoding without the limit.
        {"scans.jpg", laser::test::progressiveJpeg(12000, 13), Expect::refused},
        // Five pictures of 150 MB each behind a 1 × 1 one.
        {"hidden pictures.bmp", laser::test::bmpFollowedByRleImages(5, 4330), Expect::imports},
        // libtiff sorts its tag table again for each unknown tag: 5–7 s, near the limit on a busy
        // machine and beyond it under AddressSanitizer, so it may end either way, but in time.
        {"warnings.tif", laser::test::tiffWithUnknownTags(64, 4080), Expect::either},
        // 64-scan progressive JPEG strips, 12000 × 12000 in all.
        {"progressive strips.tif", laser::test::tiffOfProgressiveJpegStrips(12000, 256, 0), Expect::imports},
        // Declared 64 × 64, coded 12288 × 12288.
        {"coded larger.heic", laser::test::heicCoding(12288, 12288), Expect::refused},
        {"thumbnail grid.heic", laser::test::heicWithGridThumbnail(31), Expect::imports},
        // Sub-images of 6000² grey and 3000² × 256 floating-point samples: 9 GB to decode.
        {"sub-images.tif", laser::test::tiffWithSubImages(12000), Expect::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, c.bytes);
        const ImageDecoder::Outcome outcome = helper().run(c.bytes);
#ifndef __SANITIZE_ADDRESS__
        EXPECT_LE(outcome.cpuSeconds, ImageDecoder::cpuSeconds + 1.5);
        // Under AddressSanitizer this program's own resident memory, which a helper counts as
        // its own until it runs its program, is above the limit already.
        EXPECT_LE(outcome.peakBytes, ImageDecoder::memoryBytes);
#else
        // An instrumented helper that has decoded a large picture spends seconds of system time
        // after its exit began, giving back its heap and the sanitizer's shadow of it: counted in
        // its usage, past any limit's reach, and longer on a busy machine.
        EXPECT_LE(outcome.cpuSeconds, ImageDecoder::cpuSeconds + 5);
#endif
        if (c.expect == Expect::imports) {
            EXPECT_EQ(outcome.end, ImageDecoder::End::decoded);
        } else if (c.expect == Expect::refused) {
            EXPECT_NE(outcome.end, ImageDecoder::End::decoded);
            EXPECT_EQ(failureOf([&] { helper().image(folder / c.name); }),
                ImageDecoder::failureMessage(folder / c.name));
        }
    }
}

} // namespace
