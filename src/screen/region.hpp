// From the selector's logical rectangle to the monitor picture's pixels.
#pragma once

#include "screen/picture.hpp"

#include <cstdint>
#include <optional>

namespace screen {

// Logical points relative to the selector window's content (the arguments of capture_region).
struct CaptureRegion {
  double x = 0, y = 0, width = 0, height = 0;
};

// A monitor's frame in physical pixels of the desktop (root-window pixels on X11).
struct MonitorFrame {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool operator==(const MonitorFrame&) const = default;
};

struct PixelRect {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// Rounds halves away from zero; a value that is not a number counts as 0 and huge values saturate.
int64_t round_clamped(double v, int64_t lo, int64_t hi);

// The pixel rectangle of `region` in a picture of picture_width x picture_height taken of the monitor at
// (monitor_x, monitor_y), for a window whose content starts at (inner_x, inner_y) with scale factor
// `scale`; k is picture width / monitor width and applies to both axes. Nothing when no pixel remains.
std::optional<PixelRect> region_to_pixels(const CaptureRegion& region, int32_t inner_x, int32_t inner_y,
                                          int32_t monitor_x, int32_t monitor_y, double scale, double k,
                                          uint32_t picture_width, uint32_t picture_height);

}  // namespace screen
