#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace laser::test {

// Hand-made PNG and TIFF files whose structure, not their picture, makes them costly to decode.

// A PNG chunk: length, type, data and CRC-32.
std::string pngChunk(std::string_view type, std::string_view data);
// A zlib stream that inflates to `bytes` zero bytes (at least one) from about a thousandth of
// that, as the best compressors make it.
std::string zeroStream(std::uint64_t bytes);
// The chunks of `png` with `chunks` inserted just after its header chunk, where the decoder
// reads them before the picture.
std::string withChunksAfterHeader(const std::string& png, const std::string& chunks);

// A 1 × rows 8-bit grey TIFF cut into one-row strips, all stored at the same byte.
std::string tiffInOneRowStrips(std::uint32_t rows);
// A TIFF of `images` 1 × 1 grey pictures whose directories form one chain, the first holding
// grey `first`, every other 0.
std::string tiffChain(std::uint32_t images, std::uint8_t first);

} // namespace laser::test
