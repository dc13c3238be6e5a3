/*
 * Caches grey QImages per raster pixel buffer, newest first, in one static list. image() first
 * prunes the entries whose buffers have died, then looks up by buffer id and size. On a miss it
 * converts with make() and trims the list to the byte budget.
 */
#include "KestruneLaser/Toolkit/GreyImage.hpp"

#include <QThread>
#include <QCoreApplication>

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>

namespace kestrune {

namespace {

// Keyed by the pixel buffer's id: equal ids mean equal bytes for the life of the process, so an
// image is built once per buffer however often the raster is copied.
struct Entry {
    // The buffer id. A hit also needs equal columns and rows.
    std::uint64_t pixels;
    // A weak_ptr, so the cache never keeps a buffer alive. Once it expires, dropUnused removes the
    // entry.
    std::weak_ptr<const void> lifetime; // of the buffer with that id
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
    // The copy goes row by row because QImage pads each scanline to a 4-byte boundary. A 5-column
    // raster gets 8-byte scanlines, while the raster's rows are packed 5 bytes apart.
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
    dropUnused();
    auto& entries = cache();
    const std::uint64_t pixels = raster.pixels.id();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->pixels == pixels && entry->columns == raster.columns && entry->rows == raster.rows) {
            // splice moves the hit to the front without copying it. The front is the most recently
            // used entry, and the budget walk below counts from there.
            entries.splice(entries.begin(), entries, entry);
            return entries.front().image;
        }
    }
    QImage made = make(raster);
    if (made.isNull())
        return made;
    entries.push_front({pixels, raster.pixels.lifetime(), raster.columns, raster.rows, made});
    std::size_t total = 0;
    // The walk goes from newest to oldest and keeps each entry that still fits under
    // cacheBudgetBytes. It erases those that do not, but goes on checking, so a smaller, older
    // image can stay. The front (the image just made) is always kept, even if it alone exceeds the
    // budget.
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

void GreyImage::dropUnused()
{
    Q_ASSERT(QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread());
    cache().remove_if([](const Entry& entry) { return entry.lifetime.expired(); });
}

} // namespace kestrune
