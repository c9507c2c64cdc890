// A picture as the capture layer hands it over: rows of 8-bit RGBA, top row first, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace screen {

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  const uint8_t* row(uint32_t y) const { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
  uint8_t* row(uint32_t y) { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
  bool operator==(const Picture&) const = default;
};

// A picture read row by row as opaque RGBA (alpha 255), so a capture converts its own buffer straight
// into the caller's (the encoder's rows, a kept frame) without a whole picture in between. The rows of
// a capture stay readable until the next capture on the same thread.
struct PixelRows {
  uint32_t width = 0;
  uint32_t height = 0;
  std::function<void(uint32_t y, uint8_t* rgba)> read;  // writes row y, width * 4 bytes
};

// The rows of a picture; the first form reads `picture` in place, so it must outlive the rows.
PixelRows rows_of(const Picture& picture);
PixelRows rows_of(std::shared_ptr<const Picture> picture);

// Reads every row into `into`, reusing its buffer.
void read_rows(const PixelRows& rows, Picture& into);

}  // namespace screen
