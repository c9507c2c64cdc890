#include "screen/encode.hpp"

#include "shell/command.hpp"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace screen {

namespace {

// A byte buffer that only grows and is never zero-filled.
class Buffer {
 public:
  uint8_t* get(size_t size) {
    if (size > capacity_) {
      data_.reset();
      data_.reset(new uint8_t[size]);
      capacity_ = size;
    }
    return data_.get();
  }
  size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
};

// What one encoding works in. Fresh multi-megabyte buffers cost a page fault per 4 KiB on first touch,
// more than the encoding itself, so one set is kept for the next call; an encoding that runs while the
// kept set is in use makes its own.
struct WorkSet {
  libdeflate_compressor* deflate = libdeflate_alloc_compressor(1);
  Buffer raw;  // per row: the filter byte, then the pixels
  Buffer png;
  Buffer row;  // one RGBA row, for RGB output
  ~WorkSet() { libdeflate_free_compressor(deflate); }
};

// A 1440p picture's set stays; bigger ones (a long scrolling capture) are given back to the system.
constexpr size_t kKeepBytes = 40u << 20;

std::mutex g_kept_mu;
std::unique_ptr<WorkSet> g_kept;

struct Work {
  std::unique_ptr<WorkSet> set;
  Work() {
    {
      std::lock_guard lk(g_kept_mu);
      set = std::move(g_kept);
    }
    if (!set) set = std::make_unique<WorkSet>();
    if (!set->deflate) throw shell::CommandError("PNG encoding failed: out of memory");
  }
  ~Work() {
    if (set->raw.capacity() + set->png.capacity() + set->row.capacity() > kKeepBytes) return;
    std::lock_guard lk(g_kept_mu);
    if (!g_kept) g_kept = std::move(set);
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
};

void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The chunk at `chunk` (length, type, data) gets its length and CRC; returns the end of the chunk.
uint8_t* close_chunk(uint8_t* chunk, size_t data_size) {
  put32(chunk, static_cast<uint32_t>(data_size));
  put32(chunk + 8 + data_size, libdeflate_crc32(0, chunk + 4, data_size + 4));
  return chunk + 12 + data_size;
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr size_t kIdatData = 8 + 25 + 8;  // signature, IHDR, IDAT's length and type
constexpr size_t kContainer = kIdatData + 4 + 12;

// Encodes into the work set and hands the PNG's bytes to `use` before the set is given back.
template <class Use>
void with_png(const PixelRows& rows, PngColour colour, Use&& use) {
  const uint32_t w = rows.width, h = rows.height;
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
    throw shell::CommandError("PNG encoding failed: the picture is empty");
  const size_t channels = colour == PngColour::rgba ? 4 : 3;
  const size_t stride = 1 + w * channels;
  const size_t raw_size = stride * h;

  Work work;
  uint8_t* raw = work.set->raw.get(raw_size);
  uint8_t* rgba_row = channels == 3 ? work.set->row.get(static_cast<size_t>(w) * 4) : nullptr;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* line = raw + y * stride;
    line[0] = 0;  // filter None
    if (channels == 4) {
      rows.read(y, line + 1);
    } else {
      rows.read(y, rgba_row);
      const uint8_t* in = rgba_row;
      uint8_t* out = line + 1;
      for (uint32_t x = 0; x < w; ++x, in += 4, out += 3) out[0] = in[0], out[1] = in[1], out[2] = in[2];
    }
  }

  const size_t bound = libdeflate_zlib_compress_bound(work.set->deflate, raw_size);
  uint8_t* png = work.set->png.get(bound + kContainer);
  std::memcpy(png, kSignature, 8);
  uint8_t* ihdr = png + 8;
  std::memcpy(ihdr + 4, "IHDR", 4);
  put32(ihdr + 8, w);
  put32(ihdr + 12, h);
  ihdr[16] = 8;                              // bit depth
  ihdr[17] = channels == 4 ? 6 : 2;          // colour type
  ihdr[18] = ihdr[19] = ihdr[20] = 0;        // deflate, adaptive filtering, no interlace
  uint8_t* idat = close_chunk(ihdr, 13);
  std::memcpy(idat + 4, "IDAT", 4);
  const size_t packed = libdeflate_zlib_compress(work.set->deflate, raw, raw_size, idat + 8, bound);
  if (packed == 0 || packed > 0x7fffffff) throw shell::CommandError("PNG encoding failed: the picture is too large");
  uint8_t* iend = close_chunk(idat, packed);
  std::memcpy(iend + 4, "IEND", 4);
  const uint8_t* end = close_chunk(iend, 0);
  use(png, static_cast<size_t>(end - png));
}

}  // namespace

std::vector<uint8_t> encode_png(const PixelRows& rows, PngColour colour) {
  std::vector<uint8_t> out;
  with_png(rows, colour, [&](const uint8_t* data, size_t size) { out.assign(data, data + size); });
  return out;
}

// A plain table encoder: a picture is no secret, so it need not run in constant time, and this is
// several times faster than one that does.
std::string base64_standard(const uint8_t* data, size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text((size + 2) / 3 * 4, '=');
  char* out = text.data();
  size_t i = 0;
  for (; i + 3 <= size; i += 3, out += 4) {
    const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    out[0] = kAlphabet[v >> 18], out[1] = kAlphabet[(v >> 12) & 63], out[2] = kAlphabet[(v >> 6) & 63],
    out[3] = kAlphabet[v & 63];
  }
  if (i < size) {
    const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0);
    out[0] = kAlphabet[v >> 18], out[1] = kAlphabet[(v >> 12) & 63];
    if (i + 1 < size) out[2] = kAlphabet[(v >> 6) & 63];
  }
  return text;
}

std::string encode_png_base64(const PixelRows& rows, PngColour colour) {
  std::string text;
  with_png(rows, colour, [&](const uint8_t* data, size_t size) { text = base64_standard(data, size); });
  return text;
}

}  // namespace screen
