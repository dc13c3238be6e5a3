#pragma once

#include "LaserCore/Model/Layer.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace laser {

// The document level of SVG import: the text checks, the XML walk with its transform stack,
// the element vocabulary and the physical page. Accepts plain geometry, groups and transforms
// in UTF-8; refuses DTDs, styling, clipping, masking and every other element with a message
// that says what to convert.
struct SvgReader {
    static constexpr std::int64_t maxFileBytes = 4 * 1024 * 1024;
    static constexpr std::size_t maxDepth = 64; // nested elements, the root included
    static constexpr std::size_t maxPoints = 100'000; // flattened points of the whole drawing
    static constexpr double normalizedSize = 50; // mm, the longer side of a drawing without a physical page

    // The line layer of a document held in memory, named name.
    static Layer read(std::string_view document, std::string name);
};

} // namespace laser
