#include "LaserCore/Model/PixelBuffer.hpp"

#include <atomic>
#include <cstring>
#include <utility>

namespace laser {

std::uint64_t PixelBuffer::nextId()
{
    // Only uniqueness matters, so no ordering with other memory.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

PixelBuffer::PixelBuffer(std::vector<std::uint8_t> bytes)
{
    if (!bytes.empty())
        storage_ = std::make_shared<Storage>(Storage{nextId(), std::move(bytes)});
}

PixelBuffer::PixelBuffer(std::initializer_list<std::uint8_t> bytes)
{
    if (bytes.size() != 0)
        storage_ = std::make_shared<Storage>(Storage{nextId(), std::vector<std::uint8_t>(bytes)});
}

const std::vector<std::uint8_t>& PixelBuffer::bytes() const
{
    static const std::vector<std::uint8_t> none;
    return storage_ ? storage_->bytes : none;
}

std::vector<std::uint8_t>& PixelBuffer::mutableBytes()
{
    if (!storage_) {
        storage_ = std::make_shared<Storage>(Storage{nextId(), {}});
    } else if (storage_.use_count() == 1) {
        // The last other owner may have dropped its copy on another thread just now: its reads
        // of the bytes must be over before they are written here. The count was read relaxed,
        // so the fence supplies the acquire half of its release.
        std::atomic_thread_fence(std::memory_order_acquire);
        // The bytes move to a storage of their own, so the old id's lifetime() ends here.
        storage_ = std::make_shared<Storage>(Storage{nextId(), std::move(storage_->bytes)});
    } else {
        storage_ = std::make_shared<Storage>(Storage{nextId(), storage_->bytes});
    }
    return storage_->bytes;
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b)
{
    if (a.storage_ == b.storage_)
        return true;
    const std::size_t size = a.size();
    return size == b.size() && (size == 0 || std::memcmp(a.data(), b.data(), size) == 0);
}

} // namespace laser
