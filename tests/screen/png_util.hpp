// Decoding helpers for tests: Base64 back to bytes, PNG back to RGBA.
#pragma once

#include "screen/picture.hpp"

#include <png.h>
#include <sodium.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace testpng {

inline std::vector<uint8_t> from_base64(const std::string& text) {
  // Decoded bytes are fewer than the characters they come from, so a buffer as long as the text
  // cannot be too small. The real length is cut in afterwards.
  std::vector<uint8_t> out(text.size());
  size_t len = 0;
  // With no characters to ignore and no end pointer, libsodium rejects line breaks and trailing
  // text, so a successful decode also shows the text was one unbroken run.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("not standard padded Base64");
  out.resize(len);
  return out;
}

inline screen::Picture decode(const std::vector<uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) throw std::runtime_error(image.message);
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it. An RGB file gets
  // alpha 255.
  image.format = PNG_FORMAT_RGBA;
  screen::Picture p{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) throw std::runtime_error(image.message);
  return p;
}

// IHDR fields after the 8-byte signature and the chunk's length and type.
struct Header {
  uint32_t width, height;
  int depth, colour, interlace;
};
inline Header header(const std::vector<uint8_t>& png) {
  auto be32 = [&](size_t i) { return uint32_t(png[i]) << 24 | uint32_t(png[i + 1]) << 16 | uint32_t(png[i + 2]) << 8 | png[i + 3]; };
  // 33 = 8 signature + 4 length + 4 type + 13 data + 4 checksum, so the reads up to byte 28 stay
  // in range.
  if (png.size() < 33 || std::string(png.begin() + 12, png.begin() + 16) != "IHDR") throw std::runtime_error("no IHDR");
  return {be32(16), be32(20), png[24], png[25], png[28]};
}

}  // namespace testpng
