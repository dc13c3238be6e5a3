#include "LaserCore/Artwork/Relief.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace laser {

namespace {

constexpr const char* noImageMessage = "Нет изображения для маски";
constexpr const char* noSubjectMessage = "Vision не выделил объект. Импортируйте маску вручную.";

constexpr int workingSide = 512; // px, the longer side GrabCut works at
constexpr int minimumWorkingSide = 8; // px; smaller images leave no border to learn the background from
constexpr double borderInset = 0.05; // of each side: the frame GrabCut takes as certain background
constexpr int grabCutIterations = 5;
// No subject: the grey levels that bound all but this share of pixels at either end lie closer
// together than minimumContrast, or the foreground covers less than minimumCoverage of the image,
// or more than maximumCoverage of the rectangle inside the frame (nothing was told apart).
constexpr double contrastTail = 0.005;
constexpr int minimumContrast = 12; // grey levels
constexpr double minimumCoverage = 0.005;
constexpr double maximumCoverage = 0.995;
constexpr double edgeSigma = 1.0; // working pixels; the upscale widens the soft edge further
// GrabCut seeds its colour models with k-means on OpenCV's per-thread generator; a fixed seed
// makes the same raster give the same mask.
constexpr std::uint64_t modelSeed = 0x4b657374'72756e65;

// The core starts no threads: OpenCV's own pool stays off, its functions run on the caller's thread.
void keepOpenCvOnCallingThread()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}

// The spread between the grey levels below and above which contrastTail of the pixels lie.
int contrast(const cv::Mat& grey)
{
    std::array<std::int64_t, 256> histogram{};
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x)
            ++histogram[row[x]];
    }
    const auto tail = static_cast<std::int64_t>(contrastTail * static_cast<double>(grey.total()));
    int low = 0;
    for (std::int64_t seen = histogram[0]; seen <= tail && low < 255;)
        seen += histogram[++low];
    int high = 255;
    for (std::int64_t seen = histogram[255]; seen <= tail && high > 0;)
        seen += histogram[--high];
    return high - low;
}

} // namespace

Raster Relief::foregroundMask(const Raster& source, std::stop_token stop)
{
    if (!source.valid())
        throw LaserError::invalid(noImageMessage);
    throwIfStopped(stop);
    keepOpenCvOnCallingThread();

    const int columns = static_cast<int>(source.columns);
    const int rows = static_cast<int>(source.rows);
    // OpenCV only reads through this header; the source stays untouched.
    const cv::Mat full(rows, columns, CV_8UC1, const_cast<std::uint8_t*>(source.pixels.data()));
    const double scale = std::min(1.0, static_cast<double>(workingSide) / std::max(columns, rows));
    const cv::Size working(std::max(1, static_cast<int>(std::lround(columns * scale))),
        std::max(1, static_cast<int>(std::lround(rows * scale))));
    cv::Mat grey;
    cv::resize(full, grey, working, 0, 0, cv::INTER_AREA);

    if (std::min(working.width, working.height) < minimumWorkingSide || contrast(grey) < minimumContrast)
        throw LaserError::invalid(noSubjectMessage);

    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    const int insetX = std::max(1, static_cast<int>(std::lround(working.width * borderInset)));
    const int insetY = std::max(1, static_cast<int>(std::lround(working.height * borderInset)));
    const cv::Rect inside(insetX, insetY, working.width - 2 * insetX, working.height - 2 * insetY);
    cv::Mat labels(working, CV_8UC1, cv::Scalar(cv::GC_BGD));
    cv::Mat backgroundModel;
    cv::Mat foregroundModel;
    cv::theRNG() = cv::RNG(modelSeed);
    // One iteration per call, so that a stop is seen between them; the labels and both colour
    // models carry everything from one iteration to the next, so the cut is the same as in one call.
    for (int iteration = 0; iteration < grabCutIterations; ++iteration) {
        throwIfStopped(stop);
        cv::grabCut(colour, labels, inside, backgroundModel, foregroundModel, 1,
            iteration == 0 ? cv::GC_INIT_WITH_RECT : cv::GC_EVAL);
    }
    throwIfStopped(stop);

    // GC_FGD (1) and GC_PR_FGD (3) are the odd labels.
    cv::Mat subject(working, CV_8UC1);
    std::int64_t covered = 0;
    for (int y = 0; y < working.height; ++y) {
        const std::uint8_t* label = labels.ptr<std::uint8_t>(y);
        std::uint8_t* out = subject.ptr<std::uint8_t>(y);
        for (int x = 0; x < working.width; ++x) {
            out[x] = (label[x] & 1) ? 255 : 0;
            covered += label[x] & 1;
        }
    }
    const double total = static_cast<double>(working.area());
    if (static_cast<double>(covered) < minimumCoverage * total
        || static_cast<double>(covered) > maximumCoverage * static_cast<double>(inside.area()))
        throw LaserError::invalid(noSubjectMessage);

    cv::Mat soft;
    cv::GaussianBlur(subject, soft, cv::Size(), edgeSigma);
    Raster mask{source.columns, source.rows, std::vector<std::uint8_t>(source.pixels.size())};
    cv::Mat result(rows, columns, CV_8UC1, mask.pixels.mutableBytes().data());
    cv::resize(soft, result, result.size(), 0, 0, cv::INTER_LINEAR);
    return mask;
}

} // namespace laser
