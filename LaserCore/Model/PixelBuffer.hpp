#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace laser {

// The bytes of a raster, shared by every copy until one of them writes (copy on write). A copy
// costs one reference count whatever the size, and two values that share one buffer compare
// equal without reading it: projects with several full-size rasters are copied into every
// background task and compared on every result.
//
// Reading goes through the const members. Writing goes through mutableBytes(), which first takes
// a private copy when another value still shares the buffer.
//
// Threads: like any value, one PixelBuffer is used by one thread at a time; values that share a
// buffer may be read, copied, written or dropped on different threads at once.
class PixelBuffer {
public:
    using value_type = std::uint8_t;
    using const_iterator = const std::uint8_t*;
    using iterator = const_iterator;

    PixelBuffer() = default;
    // Takes the bytes over without copying them.
    PixelBuffer(std::vector<std::uint8_t> bytes);
    PixelBuffer(std::initializer_list<std::uint8_t> bytes);

    std::size_t size() const { return storage_ ? storage_->bytes.size() : 0; }
    bool empty() const { return size() == 0; }
    const std::uint8_t* data() const { return storage_ ? storage_->bytes.data() : nullptr; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return storage_ ? data() + size() : nullptr; }
    // Unchecked, like a vector's.
    std::uint8_t operator[](std::size_t index) const { return storage_->bytes[index]; }
    std::span<const std::uint8_t> view() const { return {data(), size()}; }
    const std::vector<std::uint8_t>& bytes() const;

    // The bytes for writing, private to this value. The reference stays valid until this value is
    // next copied, assigned or destroyed; a copy taken in between would see later writes, so
    // finish writing before the value is copied.
    std::vector<std::uint8_t>& mutableBytes();

    // Tells buffers apart for caches keyed by content (a display image, say): equal ids mean
    // equal bytes for the life of the process. Every new buffer and every mutableBytes() call
    // gets an id never given before; copies share their source's. A default buffer has id 0.
    // Different ids may still hold equal bytes.
    std::uint64_t id() const { return storage_ ? storage_->id : 0; }
    // Expires when the last value sharing this buffer lets it go: a cache keyed by id() drops what
    // it keeps for the buffer then, as that id never comes back. Empty for a default buffer.
    std::weak_ptr<const void> lifetime() const { return storage_; }

    // Values that share a buffer are equal at once; others compare their bytes.
    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);

private:
    struct Storage {
        std::uint64_t id;
        std::vector<std::uint8_t> bytes;
    };

    static std::uint64_t nextId();

    std::shared_ptr<Storage> storage_;
};

} // namespace laser
