#include "screen/capture.hpp"

#include "screen/encode.hpp"

#include <stdexcept>

namespace screen {

namespace {

Picture capture_display(DisplaySource& source, uint32_t display_id) {
  try {
    return source.capture(display_id);
  } catch (const std::exception& e) {
    throw shell::CommandError(std::string("Screenshot failed: ") + e.what());
  }
}

}  // namespace

WindowMonitor monitor_for_window(const std::optional<MonitorFrame>& monitor, DisplaySource& source) {
  if (!monitor) throw shell::CommandError("No monitor found for the Velto window");
  const MonitorFrame& m = *monitor;
  const int64_t cx = static_cast<int64_t>(m.x) + m.width / 2;
  const int64_t cy = static_cast<int64_t>(m.y) + m.height / 2;
  try {
    if (cx > INT32_MAX || cy > INT32_MAX) throw std::runtime_error("the monitor lies outside the desktop");
    const Display d = source.display_at(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
    return {d.id, m};
  } catch (const std::exception& e) {
    throw shell::CommandError(std::string("Screen capture unavailable: ") + e.what());
  }
}

shell::Json capture_result(const Picture& picture) {
  shell::Json result = shell::Json::object();
  result["pngBase64"] = encode_png_base64(picture);
  result["width"] = picture.width;
  result["height"] = picture.height;
  return result;
}

shell::Json capture_region(const CaptureRegion& region, const WindowQuery& selector, DisplaySource& source) {
  if (!(region.width >= 1) || !(region.height >= 1)) throw shell::CommandError("Selection is empty");
  const std::optional<WindowPlacement> window = selector();
  if (!window) throw shell::CommandError("The selection window was closed");
  const WindowMonitor monitor = monitor_for_window(window->monitor, source);
  const Picture picture = capture_display(source, monitor.display_id);
  const double k = monitor.frame.width == 0 ? 1.0 : static_cast<double>(picture.width) / monitor.frame.width;
  const auto rect = region_to_pixels(region, window->inner_x, window->inner_y, monitor.frame.x, monitor.frame.y,
                                     window->scale, k, picture.width, picture.height);
  if (!rect) throw shell::CommandError("The selection is outside the screen");
  return capture_result(crop_rgba(picture, rect->left, rect->top, rect->width, rect->height));
}

shell::Json capture_screen(const WindowQuery& main_window, DisplaySource& source) {
  const std::optional<WindowPlacement> window = main_window();
  if (!window) throw shell::CommandError("Velto window not found");
  const WindowMonitor monitor = monitor_for_window(window->monitor, source);
  return capture_result(capture_display(source, monitor.display_id));
}

}  // namespace screen
