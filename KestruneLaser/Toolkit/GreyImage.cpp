#include "KestruneLaser/Toolkit/GreyImage.hpp"

#include <QThread>
#include <QCoreApplication>

#include <cstring>
#include <list>

namespace kestrune {

namespace {

// A raster's pixel buffer is a plain vector here: its address can be reused by a later buffer
// with other bytes, so a hit on the address also compares the bytes with the cached image
// (a memory compare, far cheaper than building the image again).
struct Entry {
    const std::uint8_t* data;
    std::int64_t columns;
    std::int64_t rows;
    QImage image;
};

std::list<Entry>& cache()
{
    static std::list<Entry> entries;
    return entries;
}

std::size_t bytes(const Entry& entry) { return static_cast<std::size_t>(entry.image.sizeInBytes()); }

bool samePixels(const QImage& image, const laser::Raster& raster)
{
    const auto columns = static_cast<std::size_t>(raster.columns);
    for (int row = 0; row < image.height(); ++row) {
        const std::uint8_t* source = raster.pixels.data() + static_cast<std::size_t>(row) * columns;
        if (std::memcmp(image.constScanLine(row), source, columns) != 0)
            return false;
    }
    return true;
}

} // namespace

QImage GreyImage::make(const laser::Raster& raster)
{
    if (!raster.valid())
        return {};
    const int columns = static_cast<int>(raster.columns);
    const int rows = static_cast<int>(raster.rows);
    QImage image(columns, rows, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    for (int row = 0; row < rows; ++row)
        std::memcpy(image.scanLine(row), raster.pixels.data() + static_cast<std::size_t>(row) * columns,
            static_cast<std::size_t>(columns));
    return image;
}

QImage GreyImage::image(const laser::Raster& raster)
{
    Q_ASSERT(QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!raster.valid())
        return {};
    auto& entries = cache();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->data != raster.pixels.data() || entry->columns != raster.columns || entry->rows != raster.rows)
            continue;
        if (!samePixels(entry->image, raster)) {
            entries.erase(entry);
            break;
        }
        entries.splice(entries.begin(), entries, entry);
        return entries.front().image;
    }
    QImage made = make(raster);
    if (made.isNull())
        return made;
    entries.push_front({raster.pixels.data(), raster.columns, raster.rows, made});
    std::size_t total = 0;
    for (auto entry = entries.begin(); entry != entries.end();) {
        const std::size_t size = bytes(*entry);
        if (entry != entries.begin() && total + size > cacheBudgetBytes) {
            entry = entries.erase(entry);
            continue;
        }
        total += size;
        ++entry;
    }
    return made;
}

std::size_t GreyImage::cachedCount() { return cache().size(); }

void GreyImage::clearCache() { cache().clear(); }

} // namespace kestrune
