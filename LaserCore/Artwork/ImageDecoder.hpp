#pragma once

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Model/Layer.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace laser {

// A user's image file decoded apart from the studio: the decoding libraries (libvips, libjpeg,
// libtiff, libheif, ImageMagick) decode far more than a file's header says, so the bytes go to a
// small helper program that runs Artwork::decode in a process of its own under hard limits on
// processor time and memory, writes the pixels back and exits. A decoder bomb, a crash or a hang
// then costs at most the limits and never the studio.
//
// The helper is the program `programName`, installed beside the studio. Its standard input is the
// file's bytes (a memory file), its standard output a pipe for the result, descriptor 3 a socket
// on which one byte says the bytes are there; its standard error goes nowhere (some files make a
// decoder warn a hundred thousand times).
class ImageDecoder {
public:
    static constexpr const char* programName = "KestruneImageDecoder";

    // Limits the helper sets on itself before it reads a byte. The heaviest legal pictures at the
    // import's caps (a 5792² 16-bit RGBA PNG, an 8064 × 6048 HEIC photograph, a progressive JPEG
    // at the pixel cap) take up to about 4.2 s of processor time and 450 MB on a busy machine:
    // the limits leave more than twice that. Processor time: SIGXCPU at the limit, SIGKILL a
    // second later.
    static constexpr int cpuSeconds = 10;
    // Private writable address space (heap, thread stacks, anonymous maps): what the decoders
    // can allocate. Under AddressSanitizer, whose shadow reservations are such maps, the
    // sanitizer's own resident-memory limit takes its place.
    static constexpr std::int64_t memoryBytes = std::int64_t{1} << 30;
    // A helper that waits without using processor time (a decoder stuck on a lock) is ended after
    // this, measured by the studio.
    static constexpr std::chrono::seconds wallLimit{60};

    // How a helper ended.
    enum class End {
        decoded, // it wrote the pixels and exited normally
        refused, // the decoder refused the file (not an image, too large, broken)
        signalled, // ended by a signal: its limits, a crash, or the studio after wallLimit
        failed, // any other exit, or output that is not a whole result
    };

    struct Outcome {
        End end = End::failed;
        std::optional<DecodedImage> image; // with decoded only
        int signal = 0; // with signalled
        int status = 0; // the exit status otherwise
        // What the helper used, as the kernel counted it.
        double cpuSeconds = 0; // user and system
        // Resident set; the kernel counts the studio's own until the helper runs its program, so
        // this is at least what the studio held when it started the helper.
        std::int64_t peakBytes = 0;
    };

    // The helper beside the program running now (found through /proc/self/exe).
    static std::filesystem::path besideThisProgram();

    // Decodes with the helper `program`. Starting a helper and its libraries costs a few tenths
    // of a second: once prepare() has run, the next helper is always started ahead, waiting,
    // limited, for the next file. The destructor ends the waiting one.
    explicit ImageDecoder(std::filesystem::path program);
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Starts the helper for the next file, if none waits yet. Any thread.
    void prepare() const;

    // Runs a helper on the bytes of an image file and waits for its end. The wait returns as
    // soon as stop is requested: the helper is killed and Cancelled thrown. Throws
    // std::system_error when the helper cannot be started. Any thread, several at once; blocks
    // for as long as the helper runs.
    Outcome run(const std::string& bytes, std::stop_token stop = {}) const;

    // The layer Artwork::image makes of the file at path, decoded by a helper. The file's own
    // refusals (not a regular file, above Artwork::maxImageBytes, file errors) pass through as
    // Artwork::image gives them; any end of the helper but its pixels is
    // LaserError::invalid(failureMessage(path)).
    Layer image(const std::filesystem::path& path, std::stop_token stop = {}) const;

    // The one text for a file the helper could not decode, whatever the reason: it names the
    // file and says it is damaged or too complex.
    static std::string failureMessage(const std::filesystem::path& path);

    // The helper's own work, for its main(): limits itself, starts the decoder's libraries,
    // waits for a byte on `start` (none, and the studio has gone: it returns 0), then reads the
    // file's bytes from `input` (from its start), decodes them and writes the result to
    // `output`. Returns the exit status.
    static int serve(int input, int start, int output);

private:
    class Helper;
    std::unique_ptr<Helper> started() const;
    // run(); without waitForEnd, a helper that has written its whole result is killed and left
    // in finishing_, and the outcome says nothing of what it used.
    Outcome decodeApart(const std::string& bytes, std::stop_token stop, bool waitForEnd) const;
    void reapFinished() const;

    std::filesystem::path program_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<Helper> next_; // started ahead, waiting; guarded by mutex_
    // Helpers that gave their result and were killed, until they are waited for; guarded by mutex_.
    mutable std::vector<std::unique_ptr<Helper>> finishing_;
};

} // namespace laser
