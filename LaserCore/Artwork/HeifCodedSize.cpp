#include "LaserCore/Artwork/HeifCodedSize.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace laser {

namespace {

using ItemId = std::uint32_t;

// Sums stop growing here: far beyond any cap, and no sum of such values can overflow.
constexpr std::int64_t ceiling = std::int64_t{1} << 48;

std::int64_t saturated(std::uint64_t value)
{
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, ceiling));
}

// What the decoder goes through for an image: luma samples and coded pictures.
struct Decoded {
    std::int64_t samples = 0;
    std::int64_t pictures = 0;

    Decoded& operator+=(const Decoded& more)
    {
        samples = saturated(static_cast<std::uint64_t>(samples + more.samples));
        pictures = saturated(static_cast<std::uint64_t>(pictures + more.pictures));
        return *this;
    }
};

// Big-endian fields of a box body. A read past the end gives 0 and marks the reader failed.
// Every read adds its bytes, at least one, to visited.
class Fields {
public:
    Fields(std::string_view data, std::int64_t& visited) : data_(data), visited_(visited) { }

    std::uint64_t read(std::size_t count)
    {
        visited_ += static_cast<std::int64_t>(std::max<std::size_t>(count, 1));
        if (count > data_.size() - at_) {
            failed_ = true;
            at_ = data_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value << 8 | static_cast<std::uint8_t>(data_[at_++]);
        return value;
    }
    std::string_view take(std::size_t count)
    {
        ++visited_;
        if (count > data_.size() - at_) {
            failed_ = true;
            count = data_.size() - at_;
        }
        const std::string_view piece = data_.substr(at_, count);
        at_ += count;
        return piece;
    }
    std::string_view rest() const { return data_.substr(at_); }
    bool failed() const { return failed_; }

private:
    std::string_view data_;
    std::int64_t& visited_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

struct Box {
    std::string_view type;
    std::string_view body;
};

// The boxes laid end to end in data, up to the first one that does not fit, and no more than
// one past most.
std::vector<Box> boxes(std::string_view data, std::int64_t& visited, std::size_t most = SIZE_MAX - 1)
{
    std::vector<Box> result;
    while (data.size() >= 8 && result.size() <= most) {
        Fields header(data, visited);
        std::uint64_t size = header.read(4);
        const std::string_view type = header.take(4);
        std::size_t headerSize = 8;
        if (size == 1) {
            size = header.read(8);
            headerSize = 16;
        } else if (size == 0) {
            size = data.size();
        }
        if (header.failed() || size < headerSize || size > data.size())
            break;
        result.push_back({type, data.substr(headerSize, static_cast<std::size_t>(size) - headerSize)});
        data.remove_prefix(static_cast<std::size_t>(size));
    }
    return result;
}

std::string_view bodyOf(const std::vector<Box>& list, std::string_view type)
{
    const auto found = std::find_if(list.begin(), list.end(), [type](const Box& box) { return box.type == type; });
    return found == list.end() ? std::string_view() : found->body;
}

// An HEVC RBSP read bit by bit, the emulation prevention bytes already removed.
class Bits {
public:
    explicit Bits(std::string bytes) : bytes_(std::move(bytes)) { }

    std::uint64_t read(int count)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= bytes_.size() * 8) {
                failed_ = true;
                return 0;
            }
            value = value << 1 | (static_cast<std::uint8_t>(bytes_[at_ / 8]) >> (7 - at_ % 8) & 1);
            ++at_;
        }
        return value;
    }
    // Exp-Golomb; values of 32 bits and more are no picture size and fail.
    std::uint64_t unsignedGolomb()
    {
        int zeros = 0;
        while (read(1) == 0 && !failed_)
            if (++zeros >= 32)
                failed_ = true;
        return failed_ ? 0 : (std::uint64_t{1} << zeros) - 1 + read(zeros);
    }
    bool failed() const { return failed_; }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Luma samples of the picture a sequence parameter set NAL unit describes.
std::optional<std::int64_t> spsSamples(std::string_view nal, std::int64_t& visited)
{
    visited += static_cast<std::int64_t>(nal.size());
    constexpr std::size_t nalHeaderBytes = 2;
    if (nal.size() <= nalHeaderBytes)
        return std::nullopt;
    std::string rbsp;
    int zeros = 0;
    for (char c : nal.substr(nalHeaderBytes)) {
        if (zeros >= 2 && c == '\x03') {
            zeros = 0;
            continue;
        }
        zeros = c == '\0' ? zeros + 1 : 0;
        rbsp += c;
    }
    Bits bits(std::move(rbsp));
    bits.read(4); // sps_video_parameter_set_id
    const auto subLayers = static_cast<int>(bits.read(3)); // sps_max_sub_layers_minus1
    bits.read(1);
    // profile_tier_level: the general profile, flags and level take 96 bits.
    for (int i = 0; i < 3; ++i)
        bits.read(32);
    std::vector<bool> subProfile(static_cast<std::size_t>(subLayers));
    std::vector<bool> subLevel(static_cast<std::size_t>(subLayers));
    for (int i = 0; i < subLayers; ++i) {
        subProfile[static_cast<std::size_t>(i)] = bits.read(1) != 0;
        subLevel[static_cast<std::size_t>(i)] = bits.read(1) != 0;
    }
    if (subLayers > 0)
        bits.read(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) {
        if (subProfile[static_cast<std::size_t>(i)]) {
            bits.read(32);
            bits.read(32);
            bits.read(24);
        }
        if (subLevel[static_cast<std::size_t>(i)])
            bits.read(8);
    }
    bits.unsignedGolomb(); // sps_seq_parameter_set_id
    if (bits.unsignedGolomb() == 3) // chroma_format_idc 4:4:4
        bits.read(1); // separate_colour_plane_flag
    const std::uint64_t width = bits.unsignedGolomb();
    const std::uint64_t height = bits.unsignedGolomb();
    if (bits.failed())
        return std::nullopt;
    return saturated(width * height); // each below 2^32
}

// The largest picture any sequence parameter set of an HEVC configuration box describes.
std::optional<std::int64_t> configurationSamples(std::string_view hvcC, std::int64_t& visited)
{
    constexpr std::size_t fixedFieldBytes = 22;
    constexpr std::uint64_t spsType = 33;
    Fields in(hvcC, visited);
    in.take(fixedFieldBytes);
    const std::uint64_t arrays = in.read(1);
    std::optional<std::int64_t> largest;
    for (std::uint64_t array = 0; array < arrays && !in.failed(); ++array) {
        const std::uint64_t type = in.read(1) & 0x3f;
        const std::uint64_t units = in.read(2);
        for (std::uint64_t unit = 0; unit < units && !in.failed(); ++unit) {
            const std::string_view nal = in.take(static_cast<std::size_t>(in.read(2)));
            if (type != spsType)
                continue;
            const std::optional<std::int64_t> samples = spsSamples(nal, visited);
            if (!samples)
                return std::nullopt;
            largest = std::max(largest.value_or(0), *samples);
        }
    }
    if (in.failed())
        return std::nullopt;
    return largest;
}

// The parts of the meta box that say which pictures are decoded for an image.
class Structure {
public:
    // False when the structure cannot be read or is excessive.
    bool read(std::string_view file)
    {
        const std::vector<Box> top = boxes(file, visited_);
        Fields meta(bodyOf(top, "meta"), visited_);
        meta.read(4); // version and flags
        const std::vector<Box> parts = boxes(meta.rest(), visited_);
        const std::string_view idat = bodyOf(parts, "idat");
        return !meta.failed() && readPrimary(bodyOf(parts, "pitm")) && readItems(bodyOf(parts, "iinf"))
            && readProperties(bodyOf(parts, "iprp")) && readReferences(bodyOf(parts, "iref"))
            && readLocations(bodyOf(parts, "iloc"), file, idat);
    }

    bool excessive() const { return excessive_; }
    std::int64_t visited() const { return visited_; }

    // Samples and pictures decoded for the primary image and everything auxiliary to it.
    std::optional<Decoded> decoded() const
    {
        std::optional<Decoded> total = decodedOf(primary_, 0);
        for (const auto& [auxiliary, mains] : auxiliaries_)
            if (std::find(mains.begin(), mains.end(), primary_) != mains.end()) {
                const std::optional<Decoded> more = decodedOf(auxiliary, 0);
                if (!total || !more)
                    return std::nullopt;
                *total += *more;
            }
        return total;
    }

    // The largest canvas decoded() went through.
    std::int64_t largestCanvas() const { return largestCanvas_; }

private:
    // Deeper chains of derived images than this are no photograph.
    static constexpr int maxDepth = 8;

    static ItemId itemId(Fields& in, bool wide) { return static_cast<ItemId>(in.read(wide ? 4 : 2)); }

    // Always false, so that reading stops.
    bool refuseAsExcessive()
    {
        excessive_ = true;
        return false;
    }

    bool readPrimary(std::string_view pitm)
    {
        Fields in(pitm, visited_);
        const std::uint64_t version = in.read(1);
        in.read(3);
        primary_ = itemId(in, version != 0);
        return !in.failed();
    }

    bool readItems(std::string_view iinf)
    {
        Fields in(iinf, visited_);
        const std::uint64_t version = in.read(1);
        in.read(3);
        in.read(version == 0 ? 2 : 4); // entry count; the boxes themselves are counted
        const std::vector<Box> entries = boxes(in.rest(), visited_, HeifCodedSize::maxItems);
        if (entries.size() > HeifCodedSize::maxItems)
            return refuseAsExcessive();
        for (const Box& infe : entries) {
            if (infe.type != "infe")
                continue;
            Fields entry(infe.body, visited_);
            const std::uint64_t entryVersion = entry.read(1);
            entry.read(3);
            if (entryVersion < 2)
                continue; // no item type: not an image
            const ItemId id = itemId(entry, entryVersion >= 3);
            entry.read(2); // item_protection_index
            const std::string_view type = entry.take(4);
            if (entry.failed())
                return false;
            types_[id] = type;
        }
        return !in.failed();
    }

    bool readProperties(std::string_view iprp)
    {
        const std::vector<Box> parts = boxes(iprp, visited_);
        properties_ = boxes(bodyOf(parts, "ipco"), visited_, HeifCodedSize::maxProperties);
        if (properties_.size() > HeifCodedSize::maxProperties)
            return refuseAsExcessive();
        // Header and body of every property, once for each item it is associated with.
        std::int64_t associatedBytes = 0;
        std::uint64_t associatedItems = 0; // one entry an item
        for (const Box& ipma : parts) {
            if (ipma.type != "ipma")
                continue;
            Fields in(ipma.body, visited_);
            const std::uint64_t version = in.read(1);
            const bool wideIndex = (in.read(3) & 1) != 0;
            const std::uint64_t entries = in.read(4);
            associatedItems += entries;
            if (associatedItems > HeifCodedSize::maxItems)
                return refuseAsExcessive();
            for (std::uint64_t entry = 0; entry < entries && !in.failed(); ++entry) {
                const ItemId id = itemId(in, version >= 1);
                const std::uint64_t count = in.read(1);
                for (std::uint64_t i = 0; i < count; ++i) {
                    const auto index = static_cast<std::size_t>(in.read(wideIndex ? 2 : 1) & (wideIndex ? 0x7fff : 0x7f));
                    associations_[id].push_back(index);
                    if (index >= 1 && index <= properties_.size())
                        associatedBytes += static_cast<std::int64_t>(properties_[index - 1].body.size()) + 8;
                }
                if (associatedBytes > HeifCodedSize::maxAssociatedPropertyBytes)
                    return refuseAsExcessive();
            }
            if (in.failed())
                return false;
        }
        return true;
    }

    bool readReferences(std::string_view iref)
    {
        if (iref.empty())
            return true;
        Fields in(iref, visited_);
        const bool wide = in.read(1) != 0;
        in.read(3);
        const std::vector<Box> references = boxes(in.rest(), visited_, HeifCodedSize::maxItems);
        if (references.size() > HeifCodedSize::maxItems)
            return refuseAsExcessive();
        std::uint64_t inAll = 0;
        for (const Box& reference : references) {
            Fields entry(reference.body, visited_);
            const ItemId from = itemId(entry, wide);
            const std::uint64_t count = entry.read(2);
            inAll += count;
            if (count > HeifCodedSize::maxReferences || inAll > HeifCodedSize::maxReferencesInAll)
                return refuseAsExcessive();
            std::vector<ItemId> to;
            for (std::uint64_t i = 0; i < count && !entry.failed(); ++i)
                to.push_back(itemId(entry, wide));
            if (entry.failed())
                return false;
            if (reference.type == "dimg")
                inputs_[from] = std::move(to);
            else if (reference.type == "auxl")
                auxiliaries_[from] = std::move(to);
        }
        return !in.failed();
    }

    // The first extent of the data of each grid and overlay: enough for their descriptors. The
    // data of other items is never looked at.
    bool readLocations(std::string_view iloc, std::string_view file, std::string_view idat)
    {
        Fields in(iloc, visited_);
        const std::uint64_t version = in.read(1);
        in.read(3);
        const std::uint64_t sizes = in.read(2);
        const std::size_t offsetSize = sizes >> 12 & 15;
        const std::size_t lengthSize = sizes >> 8 & 15;
        const std::size_t baseOffsetSize = sizes >> 4 & 15;
        const std::size_t indexSize = version >= 1 ? (sizes & 15) : 0;
        const std::uint64_t items = in.read(version < 2 ? 2 : 4);
        for (std::uint64_t item = 0; item < items && !in.failed(); ++item) {
            const ItemId id = itemId(in, version >= 2);
            const std::uint64_t construction = version >= 1 ? (in.read(2) & 15) : 0;
            in.read(2); // data_reference_index
            const std::uint64_t base = in.read(baseOffsetSize);
            const std::uint64_t declaredExtents = in.read(2);
            // Extents whose fields take no bytes all say the same: the data from the base offset
            // on. Walking them would cost up to 65,535 steps for the item's few bytes.
            const bool emptyExtents = indexSize + offsetSize + lengthSize == 0;
            const std::uint64_t extents = emptyExtents ? std::min<std::uint64_t>(declaredExtents, 1) : declaredExtents;
            for (std::uint64_t extent = 0; extent < extents && !in.failed(); ++extent) {
                in.read(indexSize);
                const std::uint64_t offset = base + in.read(offsetSize);
                const std::uint64_t length = in.read(lengthSize);
                const std::string_view source = construction == 1 ? idat : file;
                if (extent == 0 && offset <= source.size() && isDerived(id))
                    data_[id] = source.substr(static_cast<std::size_t>(offset),
                        length == 0 ? std::string_view::npos : static_cast<std::size_t>(length));
            }
        }
        return !in.failed();
    }

    bool isDerived(ItemId id) const
    {
        const auto type = types_.find(id);
        return type != types_.end() && (type->second == "grid" || type->second == "iovl");
    }

    // Width × height of a grid or overlay canvas, from the item's descriptor.
    std::optional<std::int64_t> canvasSamples(ItemId id, bool overlay) const
    {
        const auto found = data_.find(id);
        if (found == data_.end())
            return std::nullopt;
        Fields in(found->second, visited_);
        in.read(1); // version
        const bool wide = (in.read(1) & 1) != 0;
        if (overlay)
            in.read(8); // fill colour, four 16-bit values
        else
            in.read(2); // rows and columns, less one
        const std::uint64_t width = in.read(wide ? 4 : 2);
        const std::uint64_t height = in.read(wide ? 4 : 2);
        // The decoder fills the whole canvas before it finds that the image's declared size is
        // another; a real file declares the canvas's own size. A declared size larger than the
        // canvas is judged by the size caps.
        const std::optional<std::pair<std::uint64_t, std::uint64_t>> declared = declaredSize(id);
        if (in.failed() || (declared && (width > declared->first || height > declared->second)))
            return std::nullopt;
        return saturated(width * height); // each below 2^32
    }

    // Width and height in the item's image extents property, if it has one.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> declaredSize(ItemId id) const
    {
        const std::optional<std::size_t> index = associated(id, "ispe");
        if (!index)
            return std::nullopt;
        Fields in(properties_[*index - 1].body, visited_);
        in.read(4); // version and flags
        const std::uint64_t width = in.read(4);
        const std::uint64_t height = in.read(4);
        if (in.failed())
            return std::nullopt;
        return std::pair(width, height);
    }

    // The index of the item's first associated property of the type, if it has one.
    std::optional<std::size_t> associated(ItemId id, std::string_view type) const
    {
        const auto found = associations_.find(id);
        if (found == associations_.end())
            return std::nullopt;
        for (std::size_t index : found->second) {
            ++visited_;
            if (index >= 1 && index <= properties_.size() && properties_[index - 1].type == type)
                return index;
        }
        return std::nullopt;
    }

    // Each item is worked out once, however often it is referenced; a cycle or a deeper chain
    // fails.
    std::optional<Decoded> decodedOf(ItemId id, int depth) const
    {
        if (const auto known = known_.find(id); known != known_.end())
            return known->second;
        if (depth > maxDepth)
            return std::nullopt;
        known_[id] = std::nullopt; // while in progress: a reference back to it fails
        const std::optional<Decoded> decoded = decodedOfUnknown(id, depth);
        known_[id] = decoded;
        return decoded;
    }

    std::optional<Decoded> decodedOfUnknown(ItemId id, int depth) const
    {
        const auto type = types_.find(id);
        if (type == types_.end())
            return std::nullopt;
        if (type->second == "hvc1") {
            const std::optional<std::size_t> index = associated(id, "hvcC");
            const std::optional<std::int64_t> samples = index ? propertySamples(*index) : std::nullopt;
            if (!samples)
                return std::nullopt;
            return Decoded{*samples, 1};
        }
        const bool grid = type->second == "grid";
        const bool overlay = type->second == "iovl";
        if (!grid && !overlay && type->second != "iden")
            return std::nullopt;
        const auto inputs = inputs_.find(id);
        if (inputs == inputs_.end())
            return std::nullopt;
        Decoded total;
        for (ItemId input : inputs->second) {
            ++visited_;
            const std::optional<Decoded> decoded = decodedOf(input, depth + 1);
            if (!decoded)
                return std::nullopt;
            total += *decoded;
        }
        if (grid || overlay) {
            const std::optional<std::int64_t> canvas = canvasSamples(id, overlay);
            if (!canvas || (grid && *canvas > total.samples))
                return std::nullopt;
            largestCanvas_ = std::max(largestCanvas_, *canvas);
            if (overlay)
                total.samples = saturated(static_cast<std::uint64_t>(total.samples + *canvas));
        }
        return total;
    }

    // Tiles commonly share one configuration box: it is read once, however many use it.
    std::optional<std::int64_t> propertySamples(std::size_t index) const
    {
        if (const auto known = configurations_.find(index); known != configurations_.end())
            return known->second;
        const std::optional<std::int64_t> samples = configurationSamples(properties_[index - 1].body, visited_);
        configurations_[index] = samples;
        return samples;
    }

    ItemId primary_ = 0;
    std::map<ItemId, std::string_view> types_;
    std::vector<Box> properties_; // in index order, the first is index 1
    std::map<ItemId, std::vector<std::size_t>> associations_; // property indices
    std::map<ItemId, std::vector<ItemId>> inputs_; // of derived images, tiles in grid order
    std::map<ItemId, std::vector<ItemId>> auxiliaries_; // auxiliary image to the images it serves
    std::map<ItemId, std::string_view> data_;
    mutable std::map<ItemId, std::optional<Decoded>> known_;
    mutable std::map<std::size_t, std::optional<std::int64_t>> configurations_; // by property index
    mutable std::int64_t visited_ = 0;
    mutable std::int64_t largestCanvas_ = 0;
    bool excessive_ = false;
};

} // namespace

HeifCodedSize heifCodedSize(std::string_view file)
{
    Structure structure;
    HeifCodedSize result;
    if (structure.read(file))
        if (const std::optional<Decoded> decoded = structure.decoded()) {
            result.samples = decoded->samples;
            result.pictures = decoded->pictures;
            result.canvas = structure.largestCanvas();
        }
    result.excessive = structure.excessive();
    result.visited = structure.visited();
    return result;
}

} // namespace laser
