/*
 * Checks the two ends of a still capture: a selection is turned into a pixel rectangle inside the
 * picture, and a picture is turned into PNG bytes and Base64 text. The mapping is driven by a
 * table whose rows give the inputs and the expected rectangle, or nullopt where no pixel is left.
 * The encoder is checked by a round trip: a picture with position-dependent colours is encoded,
 * read back with the testpng helpers and compared, with alpha forced to 255 on the expected side
 * because the encoder writes opaque pixels.
 */
#include "screen/region.hpp"

#include "screen/encode.hpp"
#include "png_util.hpp"
#include "shell/command.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <cstring>
#include <limits>

using screen::CaptureRegion;
using screen::PixelRect;

TEST(RegionToPixels, Table) {
  // Edges are rounded, not sizes, so a width is right minus left. For "monitor at -1920, window
  // inset", left = 0 * 2 + (-1900 + 1920) = 20 and right = 20 * 2 + 20 = 60, hence width 40: the
  // scale applies to the region and not to the inset. For "under one pixel wide", 10 * 0.4 = 4 and
  // 11.2 * 0.4 = 4.48 both round to 4, which leaves nothing. "extreme positions" needs a
  // difference that does not fit in 32 bits.
  struct Case {
    const char* name;
    CaptureRegion region;
    int32_t ix, iy, mx, my;
    double s, k;
    uint32_t W, H;
    std::optional<PixelRect> want;
  } cases[] = {
      // right = round(220.5) = 221
      {"scale 2", {10, 20, 100.25, 50}, 0, 0, 0, 0, 2, 1, 3024, 1964, PixelRect{20, 40, 201, 100}},
      {"starts left of the monitor", {-5, 10, 20, 10}, 0, 0, 0, 0, 1, 1, 1920, 1080, PixelRect{0, 10, 15, 10}},
      {"runs past the bottom right", {1900, 1070, 50, 50}, 0, 0, 0, 0, 1, 1, 1920, 1080, PixelRect{1900, 1070, 20, 10}},
      {"right of the picture", {1921, 10, 20, 10}, 0, 0, 0, 0, 1, 1, 1920, 1080, std::nullopt},
      {"below the picture", {10, 1080, 20, 10}, 0, 0, 0, 0, 1, 1, 1920, 1080, std::nullopt},
      {"under one pixel wide", {10, 10, 1.2, 10}, 0, 0, 0, 0, 1, 0.4, 1920, 1080, std::nullopt},
      {"k 0.5 on both axes", {100, 100, 200, 100}, 0, 0, 0, 0, 1, 0.5, 960, 540, PixelRect{50, 50, 100, 50}},
      {"window away from the monitor origin", {10, 10, 20, 20}, 100, 50, 0, 0, 1, 1, 1920, 1080, PixelRect{110, 60, 20, 20}},
      {"second monitor at -1920", {10, 10, 20, 20}, -1920, 0, -1920, 0, 1, 1, 1920, 1080, PixelRect{10, 10, 20, 20}},
      {"monitor at -1920, window inset", {0, 0, 20, 20}, -1900, 30, -1920, 0, 2, 1, 1920, 1080, PixelRect{20, 30, 40, 40}},
      {"huge width saturates", {0, 0, 1e300, 1e300}, 0, 0, 0, 0, 2, 1, 1920, 1080, PixelRect{0, 0, 1920, 1080}},
      {"huge origin", {1e300, 0, 10, 10}, 0, 0, 0, 0, 1, 1, 1920, 1080, std::nullopt},
      {"huge negative", {-1e300, -1e300, 1e300, 1e300}, 0, 0, 0, 0, 1, 1, 1920, 1080, std::nullopt},
      {"extreme positions", {0, 0, 10, 10}, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 1, 1, 1920, 1080, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen::region_to_pixels(c.region, c.ix, c.iy, c.mx, c.my, c.s, c.k, c.W, c.H), c.want) << c.name;
  }
}

TEST(RegionToPixels, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(screen::round_clamped(2.5, -10, 10), 3);
  EXPECT_EQ(screen::round_clamped(-2.5, -10, 10), -3);
  EXPECT_EQ(screen::round_clamped(-2.4, -10, 10), -2);
  // Values outside the range, infinity included, land on the nearer bound, and NaN lands on the
  // lower one. The clamp has to come before the conversion to an integer, which is undefined for
  // such values.
  EXPECT_EQ(screen::round_clamped(1e300, 0, 1920), 1920);
  EXPECT_EQ(screen::round_clamped(-1e300, 0, 1920), 0);
  EXPECT_EQ(screen::round_clamped(std::numeric_limits<double>::infinity(), 0, 7), 7);
  EXPECT_EQ(screen::round_clamped(std::numeric_limits<double>::quiet_NaN(), 0, 7), 0);
  // the half shows in a mapping: left = round(-0.5 + 3) = 3 (2.5 rounds up), right = round(5.5) = 6
  EXPECT_EQ(screen::region_to_pixels({2.5, 0, 3, 2}, 0, 0, 0, 0, 1, 1, 100, 100), (PixelRect{3, 0, 3, 2}));
}

static screen::Picture numbered(uint32_t w, uint32_t h) {
  // Colours depend on the position, so a swapped axis or a shifted row shows up in a comparison.
  // They wrap at 256: column 256 has red 0 again. Alpha stays 0 so that a missing opacity step is
  // noticed.
  screen::Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = p.row(y) + x * 4;
      px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(x ^ y), px[3] = 0;
    }
  return p;
}

TEST(Base64, Rfc4648Vectors) {
  // The lengths 0 to 6 cover each remainder modulo 3: one byte left over gives "==", two give "=",
  // none gives no padding.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : vectors)
    EXPECT_EQ(screen::base64_standard(reinterpret_cast<const uint8_t*>(in.data()), in.size()), out);
  // The 24 bits split into 62, 63, 62, 63, the two values for which the URL-safe alphabet uses
  // other characters.
  EXPECT_EQ(screen::base64_standard(std::vector<uint8_t>{0xfb, 0xff, 0xbf}), "+/+/");  // standard alphabet
  // 200 bytes make 268 characters, long enough for an encoder that wraps its lines to insert a
  // break.
  std::vector<uint8_t> long_input(200, 0x41);
  EXPECT_EQ(screen::base64_standard(long_input).find('\n'), std::string::npos);
}

TEST(Png, RgbaHeaderAndRoundTripWithOpaqueAlpha) {
  const auto pic = numbered(37, 21);  // alpha 0 everywhere, as X11 leaves it
  const auto png = screen::encode_png(pic);
  const auto h = testpng::header(png);
  EXPECT_EQ(h.width, 37u);
  EXPECT_EQ(h.height, 21u);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.colour, 6);
  EXPECT_EQ(h.interlace, 0);
  auto back = testpng::decode(png);
  auto want = pic;
  for (size_t i = 3; i < want.rgba.size(); i += 4) want.rgba[i] = 255;
  EXPECT_TRUE(back == want);
  EXPECT_TRUE(testpng::decode(testpng::from_base64(screen::encode_png_base64(pic))) == want);
}

TEST(Png, RgbDropsAlpha) {
  const auto pic = numbered(5, 3);
  const auto png = screen::encode_png(pic, screen::PngColour::rgb);
  EXPECT_EQ(testpng::header(png).colour, 2);
  auto back = testpng::decode(png);
  for (size_t i = 0; i < back.rgba.size(); i += 4) {
    // Three bytes are compared because the source alpha is 0, while the decoder fills in 255 for a
    // file without alpha.
    EXPECT_EQ(0, std::memcmp(&back.rgba[i], &pic.rgba[i], 3));
    EXPECT_EQ(back.rgba[i + 3], 255);
  }
}

// The encoder keeps its buffers between calls: a smaller picture after a larger one, and RGB after
// RGBA, come out as themselves.
TEST(Png, EachPictureAfterAnotherDecodesToItself) {
  for (auto [w, h, colour] : {std::tuple{300u, 200u, screen::PngColour::rgba}, {7u, 3u, screen::PngColour::rgba},
                              {301u, 199u, screen::PngColour::rgb}, {1u, 1u, screen::PngColour::rgba}}) {
    auto pic = numbered(w, h);
    // Made opaque up front so that the RGBA and RGB results can both be compared with the picture
    // itself.
    for (size_t i = 3; i < pic.rgba.size(); i += 4) pic.rgba[i] = 255;
    const auto back = testpng::decode(screen::encode_png(pic, colour));
    EXPECT_TRUE(back == pic) << w << "x" << h;
    EXPECT_EQ(testpng::header(screen::encode_png(pic, colour)).colour, colour == screen::PngColour::rgba ? 6 : 2);
  }
}

TEST(Png, EmptyPictureFails) {
  EXPECT_THROW(screen::encode_png(screen::Picture{}), shell::CommandError);
}
