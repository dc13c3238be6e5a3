#include "LaserCore/Artwork/Relief.hpp"

#include "LaserCore/Artwork/GridCut.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <vector>

namespace laser {

namespace {

constexpr const char* noImageMessage = "Нет изображения для маски";
constexpr const char* noSubjectMessage = "Vision не выделил объект. Импортируйте маску вручную.";

constexpr int workingSide = 512; // px, the longer side the cut works at
constexpr int minimumWorkingSide = 8; // px; smaller images leave no border to learn the background from
constexpr double borderInset = 0.05; // of each side: the frame taken as certain background
// The cut: GrabCut on grey levels. Each round fits a mixture of grey-level Gaussians to the
// subject and one to the background, then cuts the pixels inside the frame between them, where a
// cut across similar neighbours costs up to `smoothness`.
constexpr int rounds = 5;
constexpr int components = 5; // Gaussians per mixture
constexpr int clusteringPasses = 10; // of the k-means that seeds the mixtures
constexpr double smoothness = 50;
// The frame's tie to the background: more than cutting all of a pixel's neighbours can cost.
constexpr double frameTie = 9 * smoothness;
constexpr double varianceFloor = 0.01 / 3; // grey levels², keeps a one-level component finite
constexpr double leastLikelihood = 1e-300; // below which a grey level counts as this likely
// No subject: the grey levels that bound all but this share of pixels at either end lie closer
// together than minimumContrast, or the foreground covers less than minimumCoverage of the image,
// or more than maximumCoverage of the rectangle inside the frame (nothing was told apart).
constexpr double contrastTail = 0.005;
constexpr int minimumContrast = 12; // grey levels
constexpr double minimumCoverage = 0.005;
constexpr double maximumCoverage = 0.995;
constexpr double edgeSigma = 1.0; // working pixels; the upscale widens the soft edge further

constexpr int levels = 256;
using Histogram = std::array<std::int64_t, levels>;
using LevelTable = std::array<int, levels>; // a component per grey level

// The core starts no threads: OpenCV's own pool stays off, its functions run on the caller's thread.
void keepOpenCvOnCallingThread()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}

// The spread between the grey levels below and above which contrastTail of the pixels lie.
int contrast(const Histogram& histogram, std::int64_t pixels)
{
    const auto tail = static_cast<std::int64_t>(contrastTail * static_cast<double>(pixels));
    int low = 0;
    for (std::int64_t seen = histogram[0]; seen <= tail && low < 255;)
        seen += histogram[static_cast<std::size_t>(++low)];
    int high = 255;
    for (std::int64_t seen = histogram[255]; seen <= tail && high > 0;)
        seen += histogram[static_cast<std::size_t>(--high)];
    return high - low;
}

struct Gaussian {
    double weight = 0; // share of the mixture's pixels; 0 for an unused component
    double mean = 0;
    double variance = 1;

    // The density at a grey level; 0 for an unused component.
    double operator()(int level) const
    {
        if (weight <= 0)
            return 0;
        const double offset = level - mean;
        return std::exp(-0.5 * offset * offset / variance) / std::sqrt(2 * std::numbers::pi * variance);
    }
};

using Mixture = std::array<Gaussian, components>;

// The mixture of the pixels counted in `histogram`, each grey level in the component `of` gives.
Mixture fitted(const Histogram& histogram, const LevelTable& of)
{
    std::array<double, components> count{};
    std::array<double, components> sum{};
    std::array<double, components> squares{};
    double total = 0;
    for (int level = 0; level < levels; ++level) {
        const auto n = static_cast<double>(histogram[static_cast<std::size_t>(level)]);
        const auto component = static_cast<std::size_t>(of[static_cast<std::size_t>(level)]);
        count[component] += n;
        sum[component] += n * level;
        squares[component] += n * level * level;
        total += n;
    }
    Mixture mixture;
    for (std::size_t component = 0; component < components; ++component) {
        if (count[component] == 0)
            continue;
        const double mean = sum[component] / count[component];
        mixture[component] = {count[component] / total, mean,
            std::max(0.0, squares[component] / count[component] - mean * mean) + varianceFloor};
    }
    return mixture;
}

// The grey levels sorted into components by one-dimensional k-means, seeded at even quantiles.
LevelTable clusters(const Histogram& histogram, std::int64_t pixels)
{
    std::array<double, components> centres{};
    std::int64_t seen = 0;
    std::size_t next = 0;
    for (int level = 0; level < levels && next < components; ++level) {
        seen += histogram[static_cast<std::size_t>(level)];
        while (next < components && static_cast<double>(seen) >= (next + 0.5) * static_cast<double>(pixels) / components)
            centres[next++] = level;
    }
    LevelTable of{};
    for (int pass = 0; pass < clusteringPasses; ++pass) {
        for (int level = 0; level < levels; ++level) {
            std::size_t nearest = 0;
            for (std::size_t component = 1; component < components; ++component) {
                if (std::abs(level - centres[component]) < std::abs(level - centres[nearest]))
                    nearest = component;
            }
            of[static_cast<std::size_t>(level)] = static_cast<int>(nearest);
        }
        std::array<double, components> count{};
        std::array<double, components> sum{};
        for (int level = 0; level < levels; ++level) {
            const auto n = static_cast<double>(histogram[static_cast<std::size_t>(level)]);
            count[static_cast<std::size_t>(of[static_cast<std::size_t>(level)])] += n;
            sum[static_cast<std::size_t>(of[static_cast<std::size_t>(level)])] += n * level;
        }
        for (std::size_t component = 0; component < components; ++component) {
            if (count[component] > 0)
                centres[component] = sum[component] / count[component];
        }
    }
    return of;
}

// Each grey level in the used component under whose Gaussian it is most likely.
LevelTable likeliest(const Mixture& mixture)
{
    LevelTable of{};
    for (int level = 0; level < levels; ++level) {
        double best = 0;
        for (std::size_t component = 0; component < components; ++component) {
            const double density = mixture[component](level);
            if (density > best) {
                best = density;
                of[static_cast<std::size_t>(level)] = static_cast<int>(component);
            }
        }
    }
    return of;
}

double likelihood(const Mixture& mixture, int level)
{
    double sum = 0;
    for (const Gaussian& gaussian : mixture)
        sum += gaussian.weight * gaussian(level);
    return std::max(sum, leastLikelihood);
}

// The costs of cutting between each pixel and its neighbours to the right, below left, below and
// below right: high between similar grey levels, scaled by how much neighbours differ on average.
struct Seams {
    static constexpr std::array<GridCut::Direction, 4> directions{
        GridCut::right, GridCut::downLeft, GridCut::down, GridCut::downRight};
    std::vector<std::array<float, 4>> costs;

    Seams(const cv::Mat& grey, const std::stop_token& stop)
    {
        const int columns = grey.cols;
        const int rows = grey.rows;
        const auto at = [&](int x, int y) { return static_cast<double>(grey.at<std::uint8_t>(y, x)); };
        constexpr int steps[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        double squares = 0;
        std::int64_t pairs = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                for (const auto& step : steps) {
                    const int otherX = x + step[0];
                    const int otherY = y + step[1];
                    if (otherX < 0 || otherX >= columns || otherY >= rows)
                        continue;
                    const double difference = at(x, y) - at(otherX, otherY);
                    squares += difference * difference;
                    ++pairs;
                }
            }
        }
        const double beta = squares > 0 ? static_cast<double>(pairs) / (2 * squares) : 0;
        costs.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        for (int y = 0; y < rows; ++y) {
            throwIfStopped(stop);
            for (int x = 0; x < columns; ++x) {
                auto& cost = costs[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)];
                for (std::size_t index = 0; index < 4; ++index) {
                    const int otherX = x + steps[index][0];
                    const int otherY = y + steps[index][1];
                    if (otherX < 0 || otherX >= columns || otherY >= rows) {
                        cost[index] = 0;
                        continue;
                    }
                    const double difference = at(x, y) - at(otherX, otherY);
                    const double reach = steps[index][0] != 0 && steps[index][1] != 0 ? std::numbers::sqrt2 : 1;
                    cost[index] = static_cast<float>(smoothness / reach * std::exp(-beta * difference * difference));
                }
            }
        }
    }
};

// The subject of the frame's inside: true per working pixel.
std::vector<std::uint8_t> cut(const cv::Mat& grey, const cv::Rect& inside, std::stop_token& stop)
{
    const int columns = grey.cols;
    const int rows = grey.rows;
    const auto pixel = [&](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x); };
    // Outside the frame: certain background; inside: the subject until a cut says otherwise.
    std::vector<std::uint8_t> subject(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    for (int y = inside.y; y < inside.y + inside.height; ++y)
        for (int x = inside.x; x < inside.x + inside.width; ++x)
            subject[pixel(x, y)] = 1;

    const auto histograms = [&] {
        std::array<Histogram, 2> counted{}; // background, subject
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                ++counted[subject[pixel(x, y)]][grey.at<std::uint8_t>(y, x)];
        return counted;
    };
    std::array<Histogram, 2> counted = histograms();
    std::array<Mixture, 2> mixtures;
    for (std::size_t side = 0; side < 2; ++side) {
        std::int64_t pixels = 0;
        for (const std::int64_t n : counted[side])
            pixels += n;
        mixtures[side] = fitted(counted[side], clusters(counted[side], pixels));
    }
    const Seams seams(grey, stop);

    for (int round = 0; round < rounds; ++round) {
        // A side left without pixels has nothing to fit: there is nothing to tell apart.
        if (round > 0)
            counted = histograms();
        for (std::size_t side = 0; side < 2; ++side) {
            if (std::all_of(counted[side].begin(), counted[side].end(), [](std::int64_t n) { return n == 0; }))
                throw LaserError::invalid(noSubjectMessage);
            mixtures[side] = fitted(counted[side], likeliest(mixtures[side]));
        }
        std::array<float, levels> pull{}; // toward the subject, by grey level
        for (int level = 0; level < levels; ++level)
            pull[static_cast<std::size_t>(level)] = static_cast<float>(
                std::log(likelihood(mixtures[1], level)) - std::log(likelihood(mixtures[0], level)));

        GridCut graph(columns, rows);
        for (int y = 0; y < rows; ++y) {
            throwIfStopped(stop);
            for (int x = 0; x < columns; ++x) {
                const bool framed = inside.contains(cv::Point(x, y));
                graph.setTerminal(x, y, framed ? pull[grey.at<std::uint8_t>(y, x)] : static_cast<float>(-frameTie));
                const auto& cost = seams.costs[pixel(x, y)];
                for (std::size_t index = 0; index < Seams::directions.size(); ++index)
                    graph.setNeighbour(x, y, Seams::directions[index], cost[index]);
            }
        }
        graph.solve(stop);
        for (int y = inside.y; y < inside.y + inside.height; ++y)
            for (int x = inside.x; x < inside.x + inside.width; ++x)
                subject[pixel(x, y)] = graph.onSourceSide(x, y) ? 1 : 0;
    }
    return subject;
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
    throwIfStopped(stop);

    Histogram histogram{};
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            ++histogram[grey.at<std::uint8_t>(y, x)];
    if (std::min(working.width, working.height) < minimumWorkingSide
        || contrast(histogram, static_cast<std::int64_t>(grey.total())) < minimumContrast)
        throw LaserError::invalid(noSubjectMessage);

    const int insetX = std::max(1, static_cast<int>(std::lround(working.width * borderInset)));
    const int insetY = std::max(1, static_cast<int>(std::lround(working.height * borderInset)));
    const cv::Rect inside(insetX, insetY, working.width - 2 * insetX, working.height - 2 * insetY);
    const std::vector<std::uint8_t> chosen = cut(grey, inside, stop);

    cv::Mat subject(working, CV_8UC1);
    std::int64_t covered = 0;
    for (int y = 0; y < working.height; ++y) {
        std::uint8_t* out = subject.ptr<std::uint8_t>(y);
        for (int x = 0; x < working.width; ++x) {
            const std::uint8_t in = chosen[static_cast<std::size_t>(y) * static_cast<std::size_t>(working.width) + static_cast<std::size_t>(x)];
            out[x] = in != 0 ? 255 : 0;
            covered += in;
        }
    }
    const double total = static_cast<double>(working.area());
    if (static_cast<double>(covered) < minimumCoverage * total
        || static_cast<double>(covered) > maximumCoverage * static_cast<double>(inside.area()))
        throw LaserError::invalid(noSubjectMessage);
    throwIfStopped(stop);

    cv::Mat soft;
    cv::GaussianBlur(subject, soft, cv::Size(), edgeSigma);
    Raster mask{source.columns, source.rows, std::vector<std::uint8_t>(source.pixels.size())};
    cv::Mat result(rows, columns, CV_8UC1, mask.pixels.mutableBytes().data());
    cv::resize(soft, result, result.size(), 0, 0, cv::INTER_LINEAR);
    return mask;
}

} // namespace laser
