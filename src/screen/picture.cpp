/*
 * Serves pictures as rows that are copied out one at a time with alpha forced to 255, and reads
 * such rows back into a picture whose buffer is reused.
 */
#include "screen/picture.hpp"

#include <cstring>

namespace screen {

namespace {

void opaque_row(const Picture& p, uint32_t y, uint8_t* out) {
  const size_t bytes = static_cast<size_t>(p.width) * 4;
  std::memcpy(out, p.row(y), bytes);
  for (size_t i = 3; i < bytes; i += 4) out[i] = 255;
}

}  // namespace

PixelRows rows_of(const Picture& picture) {
  return {picture.width, picture.height, [&picture](uint32_t y, uint8_t* out) { opaque_row(picture, y, out); }};
}

PixelRows rows_of(std::shared_ptr<const Picture> picture) {
  const uint32_t w = picture->width, h = picture->height;
  // The reader holds its own share of the picture, so the rows stay readable after the caller
  // drops its pointer.
  return {w, h, [p = std::move(picture)](uint32_t y, uint8_t* out) { opaque_row(*p, y, out); }};
}

void read_rows(const PixelRows& rows, Picture& into) {
  into.width = rows.width;
  into.height = rows.height;
  into.rgba.resize(static_cast<size_t>(rows.width) * rows.height * 4);
  for (uint32_t y = 0; y < rows.height; ++y) rows.read(y, into.row(y));
}

}  // namespace screen
