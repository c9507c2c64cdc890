// Pictures for the screen benchmarks, and the PNG encoder the program used before (libpng, Up filter,
// zlib level 1) so each run prints how the output compares on the same picture.
#pragma once

#include "screen/picture.hpp"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace benchpic {

// Something like a desktop at 1920 x 1080 and up: a dark sidebar, a title bar with a gradient, pages of
// anti-aliased text made of repeated glyphs, buttons, and a photo.
inline screen::Picture desktop(uint32_t w, uint32_t h, uint32_t scroll = 0) {
  screen::Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  // 96 glyphs of 7 x 12 with four levels of ink.
  uint64_t s = 0x9e3779b97f4a7c15ull;
  auto next = [&] { return s ^= s << 13, s ^= s >> 7, s ^= s << 17; };
  std::vector<uint8_t> glyphs(96 * 12 * 7);
  for (auto& g : glyphs) g = (next() % 5 < 2) ? uint8_t(next() % 4) : 0;
  const uint8_t ink[4][3] = {{0, 0, 0}, {150, 150, 160}, {80, 80, 90}, {25, 25, 30}};
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t py = y + scroll;  // page row: the text scrolls, the chrome does not
    uint64_t line = 0x2545f4914f6cdd1dull * (py / 18 + 1);
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = p.row(y) + x * 4;
      uint8_t r = 250, g = 250, b = 250;
      if (y < 48) {
        r = g = uint8_t(220 - y), b = uint8_t(235 - y / 2);
      } else if (x < 240) {
        r = 38, g = 40, b = 46;
        if (py % 36 < 12 && x > 24 && x < 24 + 8 * ((py / 36) % 17 + 4)) r = g = b = 200;
      } else if (x >= 1300 && x < 1780 && py % 900 >= 100 && py % 900 < 370) {
        const double u = x / 37.0, v = py / 29.0;
        const double t = 0.5 + 0.25 * std::sin(u + std::cos(v * 1.3)) + 0.25 * std::cos(v - u * 0.7);
        r = uint8_t(t * 180 + (x * 7 + py * 3) % 9), g = uint8_t(t * 140 + 40), b = uint8_t(t * 90 + 60);
      } else if (x >= 280 && x < 1260 && py % 18 < 12 && (py / 18) % 9 != 8) {
        const uint32_t col = (x - 280) / 8;
        const uint64_t word = line ^ (col / 6) * 0xbf58476d1ce4e5b9ull;
        const bool space = col % 6 == 5 || (word >> 20) % 7 == 0;
        const uint32_t glyph = uint32_t((line >> (col % 40)) ^ col * 31) % 96;
        const uint32_t gx = (x - 280) % 8;
        const uint8_t level = space || gx == 7 ? 0 : glyphs[(glyph * 12 + py % 18) * 7 + gx];
        if (level) r = ink[level][0], g = ink[level][1], b = ink[level][2];
      } else if (x >= 280 && x < 400 && py % 162 >= 150) {
        r = 52, g = 110, b = 230;
      }
      px[0] = r, px[1] = g, px[2] = b, px[3] = 0;
    }
  }
  return p;
}

inline void reference_write(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Bytes of the RGBA PNG the program wrote before, for the same picture.
inline size_t reference_png_size(const screen::Picture& picture) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, reference_write, nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 4);
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.row(y);
    for (size_t i = 0; i < row.size(); ++i) row[i] = (i & 3) == 3 ? 255 : in[i];
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

}  // namespace benchpic
