// The one-shot captures: the selector's rectangle or the whole monitor of the main window, as a PNG in
// standard Base64. Window facts come from the shell (on the main thread) through a query; the pictures
// come from a display source (the X11 layer, or a fake in tests).
#pragma once

#include "screen/picture.hpp"
#include "screen/region.hpp"
#include "shell/command.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace screen {

// A monitor as the display source knows it.
struct Display {
  uint32_t id = 0;
  MonitorFrame frame;
};

class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // The display that holds the point (physical pixels). Throws std::runtime_error with its own text.
  virtual Display display_at(int32_t x, int32_t y) = 0;
  // The bounds of a display in its own picture units. Throws std::runtime_error with its own text.
  virtual MonitorFrame display_bounds(uint32_t display_id) = 0;
  // The current contents of `rect` (pixels of the display's picture, within its bounds) and only that:
  // a selection costs what its own pixels cost. Throws std::runtime_error with its own text.
  virtual PixelRows capture_part(uint32_t display_id, const PixelRect& rect) = 0;
};

// What the shell reports about a window.
struct WindowPlacement {
  int32_t inner_x = 0, inner_y = 0;     // top-left corner of the content area, physical pixels
  double scale = 1;                     // the window's scale factor
  std::optional<MonitorFrame> monitor;  // physical frame of its current monitor; none when on no monitor
};

// Looks a window up: nothing when no window has the label; throws shell::CommandError with the shell's
// own text when a query fails.
using WindowQuery = std::function<std::optional<WindowPlacement>()>;

struct WindowMonitor {
  uint32_t display_id = 0;
  MonitorFrame frame;
};

// The display of the monitor that holds a window, with the shell's physical frame of it.
WindowMonitor monitor_for_window(const std::optional<MonitorFrame>& monitor, DisplaySource& source);

// Where a selection lies: the display of the selector's monitor, and the selection in that display's
// picture pixels.
struct Selection {
  WindowMonitor monitor;
  MonitorFrame bounds;  // the display's, in its picture pixels
  double k = 1;         // picture pixels per desktop pixel
  PixelRect rect;
};

// Throws shell::CommandError with the capture commands' texts (an empty selection, a closed selector,
// no monitor, a selection outside the screen).
Selection select_region(const CaptureRegion& region, const WindowQuery& selector, DisplaySource& source);

// {pngBase64, width, height}
shell::Json capture_result(const PixelRows& rows);

// `selector` looks up the window labelled "region", `main_window` the one labelled "main".
shell::Json capture_region(const CaptureRegion& region, const WindowQuery& selector, DisplaySource& source);
shell::Json capture_screen(const WindowQuery& main_window, DisplaySource& source);

}  // namespace screen
