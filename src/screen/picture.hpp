// A picture as the capture layer hands it over: rows of 8-bit RGBA, top row first, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace screen
