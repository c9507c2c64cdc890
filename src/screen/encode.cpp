#include "screen/encode.hpp"

#include "shell/command.hpp"

#include <png.h>
#include <sodium.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace screen {

namespace {

struct PngSink {
  std::vector<uint8_t>* out;
  char message[256];
  bool out_of_memory;
};

void on_png_error(png_structp png, png_const_charp text) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", text ? text : "PNG encoding failed");
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->out->insert(sink->out->end(), data, data + size);
  } catch (...) {
    sink->out_of_memory = true;
    png_error(png, "out of memory");
  }
}

void on_png_flush(png_structp) {}

// Only plain locals here: the error path leaves through longjmp. Rows are 8-bit RGB or RGBA, the
// fastest zlib level with the Up filter: screen pictures compress well enough that way and a full
// monitor encodes within a capture's time budget.
bool write_png(PngSink* sink, const uint8_t* pixels, uint32_t width, uint32_t height, int colour_type,
               size_t stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(sink->message, sizeof sink->message, "PNG encoding failed: out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, on_png_write, on_png_flush);
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + y * stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> encode_png(const Picture& picture, PngColour colour) {
  const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
  if (picture.width == 0 || picture.height == 0 || picture.rgba.size() < pixels * 4)
    throw shell::CommandError("PNG encoding failed: the picture is empty");
  const unsigned channels = colour == PngColour::rgba ? 4 : 3;
  std::vector<uint8_t> source(pixels * channels);
  const uint8_t* in = picture.rgba.data();
  uint8_t* out = source.data();
  if (colour == PngColour::rgba) {
    std::memcpy(out, in, pixels * 4);
    for (size_t i = 3; i < source.size(); i += 4) out[i] = 255;
  } else {
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) std::memcpy(out, in, 3);
  }
  std::vector<uint8_t> png;
  png.reserve(pixels + 1024);
  PngSink sink{&png, {}, false};
  if (!write_png(&sink, source.data(), picture.width, picture.height,
                 colour == PngColour::rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 static_cast<size_t>(picture.width) * channels))
    throw shell::CommandError(sink.message);
  return png;
}

std::string base64_standard(const uint8_t* data, size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::string encode_png_base64(const Picture& picture, PngColour colour) {
  return base64_standard(encode_png(picture, colour));
}

}  // namespace screen
