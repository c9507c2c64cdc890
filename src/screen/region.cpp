/*
 * Maps a rectangle from window points to picture pixels one axis at a time: both edges are rounded
 * and clamped, and the size is their difference.
 */
#include "screen/region.hpp"

#include <algorithm>
#include <cmath>

namespace screen {

int64_t round_clamped(double v, int64_t lo, int64_t hi) {
  // std::clamp would pass NaN through, and the cast below is undefined for it.
  if (std::isnan(v)) v = 0;
  // Clamp in double first: converting an out-of-range double to an integer is undefined.
  v = std::clamp(std::round(v), static_cast<double>(lo), static_cast<double>(hi));
  return static_cast<int64_t>(v);
}

std::optional<PixelRect> region_to_pixels(const CaptureRegion& region, int32_t inner_x, int32_t inner_y,
                                          int32_t monitor_x, int32_t monitor_y, double scale, double k,
                                          uint32_t picture_width, uint32_t picture_height) {
  const double dx = static_cast<double>(inner_x) - monitor_x;
  // With inner_x 110, monitor_x 100, scale 2, k 1, x 5 and width 10, the edges are 20 and 40, so
  // 20 pixels wide. A selection hanging over the picture's edge loses just the part outside.
  const int64_t left = round_clamped((dx + scale * region.x) * k, 0, picture_width);
  const int64_t right = round_clamped((dx + scale * (region.x + region.width)) * k, 0, picture_width);
  if (right - left < 1) return std::nullopt;
  const double dy = static_cast<double>(inner_y) - monitor_y;
  const int64_t top = round_clamped((dy + scale * region.y) * k, 0, picture_height);
  const int64_t bottom = round_clamped((dy + scale * (region.y + region.height)) * k, 0, picture_height);
  if (bottom - top < 1) return std::nullopt;
  return PixelRect{static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(right - left),
                   static_cast<uint32_t>(bottom - top)};
}

}  // namespace screen
