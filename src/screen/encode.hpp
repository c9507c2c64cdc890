// PNG and Base64 for the pictures the capture commands answer with.
#pragma once

#include "screen/picture.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

enum class PngColour { rgba, rgb };

// An 8-bit, non-interlaced PNG: colour type 6 with every alpha byte set to 255 (X11 leaves the padding
// byte undefined), or colour type 2 with alpha dropped. Rows are written unfiltered and compressed at
// the fastest level: screen pictures come out smaller that way than with a filter, and quickly. Throws
// shell::CommandError with the encoder's text on failure.
std::vector<uint8_t> encode_png(const PixelRows& rows, PngColour colour = PngColour::rgba);
inline std::vector<uint8_t> encode_png(const Picture& picture, PngColour colour = PngColour::rgba) {
  return encode_png(rows_of(picture), colour);
}

// Standard alphabet, "=" padding, no line breaks.
std::string base64_standard(const uint8_t* data, size_t size);
inline std::string base64_standard(const std::vector<uint8_t>& data) { return base64_standard(data.data(), data.size()); }

std::string encode_png_base64(const PixelRows& rows, PngColour colour = PngColour::rgba);
inline std::string encode_png_base64(const Picture& picture, PngColour colour = PngColour::rgba) {
  return encode_png_base64(rows_of(picture), colour);
}

}  // namespace screen
