/*
 * Captures a selected region, or the whole monitor the main window is on, as a base64 PNG with its
 * size. Both entry points query the window first, find the display under its monitor's centre,
 * read that display's bounds, then grab the pixels and encode them. Nothing is kept between calls,
 * and standard exceptions from the display source are rethrown as shell::CommandError with a
 * prefix naming the failed step.
 */
#include "screen/capture.hpp"

#include "screen/encode.hpp"

#include <stdexcept>

namespace screen {

namespace {

MonitorFrame bounds_of(DisplaySource& source, uint32_t display_id) {
  try {
    return source.display_bounds(display_id);
  } catch (const std::exception& e) {
    throw shell::CommandError(std::string("Screen capture unavailable: ") + e.what());
  }
}

// The grab happens here; the encoder converts its rows as it writes them.
shell::Json capture_and_encode(DisplaySource& source, uint32_t display_id, const PixelRect& rect) {
  PixelRows rows;
  try {
    rows = source.capture_part(display_id, rect);
  } catch (const std::exception& e) {
    throw shell::CommandError(std::string("Screenshot failed: ") + e.what());
  }
  // Stays outside the try block, so an encoding error isn't reported as a failed screenshot.
  return capture_result(rows);
}

}  // namespace

WindowMonitor monitor_for_window(const std::optional<MonitorFrame>& monitor, DisplaySource& source) {
  if (!monitor) throw shell::CommandError("No monitor found for the Velto window");
  const MonitorFrame& m = *monitor;
  // The sum is made in 64 bits so that it can't overflow: x 1920 with width 2560 gives 3200. The
  // centre is used because a corner could fall on the edge shared with a neighbouring monitor.
  const int64_t cx = static_cast<int64_t>(m.x) + m.width / 2;
  const int64_t cy = static_cast<int64_t>(m.y) + m.height / 2;
  try {
    // Checked before the casts below, which would otherwise change the value; thrown inside the
    // try so it gets the same prefix as a source failure.
    if (cx > INT32_MAX || cy > INT32_MAX) throw std::runtime_error("the monitor lies outside the desktop");
    const Display d = source.display_at(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
    return {d.id, m};
  } catch (const std::exception& e) {
    throw shell::CommandError(std::string("Screen capture unavailable: ") + e.what());
  }
}

shell::Json capture_result(const PixelRows& rows) {
  shell::Json result = shell::Json::object();
  result["pngBase64"] = encode_png_base64(rows);
  result["width"] = rows.width;
  result["height"] = rows.height;
  return result;
}

Selection select_region(const CaptureRegion& region, const WindowQuery& selector, DisplaySource& source) {
  // The negated comparison also refuses a NaN size, which `< 1` would let through.
  if (!(region.width >= 1) || !(region.height >= 1)) throw shell::CommandError("Selection is empty");
  const std::optional<WindowPlacement> window = selector();
  if (!window) throw shell::CommandError("The selection window was closed");
  Selection s;
  s.monitor = monitor_for_window(window->monitor, source);
  s.bounds = bounds_of(source, s.monitor.display_id);
  const MonitorFrame& frame = s.monitor.frame;
  // Display pixels per unit of the window system's monitor width: bounds 3840 wide over a frame of
  // 1920 give 2.0. A zero width falls back to 1.0 to avoid dividing by zero.
  s.k = frame.width == 0 ? 1.0 : static_cast<double>(s.bounds.width) / frame.width;
  const auto rect = region_to_pixels(region, window->inner_x, window->inner_y, frame.x, frame.y, window->scale, s.k,
                                     s.bounds.width, s.bounds.height);
  if (!rect) throw shell::CommandError("The selection is outside the screen");
  s.rect = *rect;
  return s;
}

shell::Json capture_region(const CaptureRegion& region, const WindowQuery& selector, DisplaySource& source) {
  const Selection s = select_region(region, selector, source);
  return capture_and_encode(source, s.monitor.display_id, s.rect);
}

shell::Json capture_screen(const WindowQuery& main_window, DisplaySource& source) {
  const std::optional<WindowPlacement> window = main_window();
  if (!window) throw shell::CommandError("Velto window not found");
  const WindowMonitor monitor = monitor_for_window(window->monitor, source);
  const MonitorFrame bounds = bounds_of(source, monitor.display_id);
  // The rectangle starts at 0,0 because it is relative to the display, whose desktop position is
  // left out.
  return capture_and_encode(source, monitor.display_id, {0, 0, bounds.width, bounds.height});
}

}  // namespace screen
