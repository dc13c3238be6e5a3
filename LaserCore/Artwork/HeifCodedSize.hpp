#pragma once

// What decoding a HEIF file's primary image really takes. Internal to the image import.

#include <cstdint>
#include <optional>
#include <string_view>

namespace laser {

// Luma samples the HEVC decoder produces for the primary image and the images auxiliary to it
// (its alpha), read from the coded pictures' own sequence parameter sets. The declared image
// sizes are not trusted: the decoder decodes whatever the coded pictures hold and compares only
// afterwards. Grid tiles count once per reference; an overlay counts its canvas as well.
//
// None when the structure cannot be read, when a picture on the way is coded other than with
// HEVC, or when a grid's canvas is larger than its tiles.
std::optional<std::int64_t> heifCodedSamples(std::string_view file);

} // namespace laser
