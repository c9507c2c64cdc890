// Synthetic frames for stitching tests: a virtual page seen through a viewport with a fixed header,
// footer, sidebar and a scroll bar, and frames spelled row by row from symbols.
#pragma once

#include "screen/picture.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kit {

inline uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

inline void put(uint8_t* px, uint8_t r, uint8_t g, uint8_t b) {
  px[0] = r;
  px[1] = g;
  px[2] = b;
  px[3] = 0;  // as X11 delivers it: the stitcher must ignore alpha
}

inline void put_white(uint8_t* px) { put(px, 255, 255, 255); }

// A random dark "ink" pixel or white, from a seed.
inline void put_ink(uint8_t* px, uint64_t h) {
  if (h & 1) return put_white(px);
  put(px, static_cast<uint8_t>(h >> 8 & 0x7f), static_cast<uint8_t>(h >> 16 & 0x7f), static_cast<uint8_t>(h >> 24 & 0x7f));
}

// Row p of a long page: text-like rows of glyph blocks, with a blank (pure white) row every 13th.
struct Page {
  uint32_t width = 0;
  uint32_t length = 0;
  uint32_t block = 1;  // glyph block width in pixels
  uint64_t seed = 7;

  void pixel(uint32_t p, uint32_t x, uint8_t* px) const {
    if (p % 13 == 12) return put_white(px);
    put_ink(px, mix(seed ^ (static_cast<uint64_t>(p) << 24) ^ (x / block)));
  }
  // The whole row, rendered once.
  const uint8_t* row(uint32_t p) const {
    if (rows_.size() < length) rows_.resize(length);
    auto& r = rows_[p];
    if (r.empty()) {
      r.resize(static_cast<size_t>(width) * 4);
      for (uint32_t x = 0; x < width; ++x) pixel(p, x, &r[x * 4]);
    }
    return r.data();
  }

  mutable std::vector<std::vector<uint8_t>> rows_{};  // cache
};

// What a window shows of the page at scroll offset o.
struct Viewport {
  const Page* page = nullptr;
  uint32_t width = 0, height = 0;
  uint32_t header = 0, footer = 0;  // fixed rows
  uint32_t sidebar = 0;             // fixed columns on the left
  uint32_t bar = 0;                 // scroll bar width
  uint32_t bar_at = 0;              // first column of the scroll bar (width - bar: at the right edge)

  uint32_t content() const { return height - header - footer; }
  uint32_t max_offset() const { return page->length - content(); }

  // Content row p of the page as viewport columns [x0, x1).
  void content_row(uint32_t p, uint32_t x0, uint32_t x1, uint8_t* out) const {
    const uint8_t* row = page->row(p);
    for (uint32_t x = x0; x < x1; ++x) {
      const uint32_t px = x - sidebar - (x >= bar_at + bar ? bar : 0);
      std::copy(row + px * 4, row + px * 4 + 4, out + (x - x0) * 4);
    }
  }

  screen::Picture render(uint32_t o) const {
    if (fixed_.rgba.empty()) fixed_ = render_fixed();
    screen::Picture f = fixed_;
    const uint32_t c = content();
    const uint32_t thumb_len = std::max<uint32_t>(30, c * c / page->length);
    const uint32_t thumb_at = static_cast<uint32_t>(static_cast<uint64_t>(o) * c / page->length);
    for (uint32_t y = header; y < height - footer; ++y) {
      uint8_t* row = f.row(y);
      const uint32_t cy = y - header;
      if (bar && cy >= thumb_at && cy < thumb_at + thumb_len)
        for (uint32_t x = bar_at; x < bar_at + bar; ++x) put(row + x * 4, 120, 120, 120);
      const uint8_t* src = page->row(o + cy);
      if (bar_at > sidebar) std::copy(src, src + (bar_at - sidebar) * 4, row + sidebar * 4);
      if (width > bar_at + bar) std::copy(src + (bar_at - sidebar) * 4, src + (width - sidebar - bar) * 4, row + (bar_at + bar) * 4);
    }
    return f;
  }

  mutable screen::Picture fixed_{};  // cache

  // Everything that does not scroll: header, footer, sidebar and the scroll bar's track.
  screen::Picture render_fixed() const {
    screen::Picture f{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = f.row(y);
      const bool fixed_row = y < header || y >= height - footer;
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* px = row + x * 4;
        if (fixed_row) {
          put_ink(px, mix(0xbeef0000ull ^ (static_cast<uint64_t>(y) << 20) ^ (x / 4)));
        } else if (x < sidebar) {
          put_ink(px, mix(0x51de0000ull ^ (static_cast<uint64_t>(y) << 20) ^ (x / 5)));
        } else if (bar && x >= bar_at && x < bar_at + bar) {
          put(px, 235, static_cast<uint8_t>(225 + (mix(0x7ac0ull ^ y) & 15)), 235);  // a textured track
        }
      }
    }
    return f;
  }
};

// A frame W pixels wide from row identities: 0 is a white row, any other id a distinct row of random
// pixels (the same id gives the same row).
inline screen::Picture from_ids(const std::vector<int>& ids, uint32_t width) {
  screen::Picture f{width, static_cast<uint32_t>(ids.size()),
                    std::vector<uint8_t>(static_cast<size_t>(width) * ids.size() * 4)};
  for (uint32_t y = 0; y < f.height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = f.row(y) + x * 4;
      if (ids[y] == 0) put_white(px);
      else put(px, static_cast<uint8_t>(mix(ids[y] * 977u + x) & 0xff), static_cast<uint8_t>(mix(ids[y] * 977u + x) >> 8),
               static_cast<uint8_t>(x));
    }
  return f;
}

// One symbol per row: '.' a white row, any other character a distinct row.
inline screen::Picture from_symbols(std::string_view rows, uint32_t width = 96) {
  std::vector<int> ids;
  for (char c : rows) ids.push_back(c == '.' ? 0 : static_cast<unsigned char>(c));
  return from_ids(ids, width);
}

inline std::vector<int> range(int first, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

inline std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<int> blank(int count) { return std::vector<int>(count, 0); }

}  // namespace kit
