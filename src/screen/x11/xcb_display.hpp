// Screen pictures and monitors on X11, over xcb. Each calling thread has its own X connection (never
// GDK's display, which belongs to the main thread), and X errors come back as values that become a
// std::runtime_error with a short text, never through Xlib's process-ending default handler.
#pragma once

#include "screen/capture.hpp"
#include "screen/picture.hpp"
#include "screen/region.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace screen::x11 {

struct Monitor {
  uint32_t id = 0;  // the RandR monitor's name atom; 1 for the whole root when RandR has no monitors
  std::string name;
  MonitorFrame frame;  // root-window pixels
  bool primary = false;
};

// The RandR monitors of the default screen with their geometry.
std::vector<Monitor> monitors();

// A rectangle of the root window, read as RGBA rows (alpha 255): MIT-SHM when the server offers it to
// this client, plain GetImage otherwise (or always, with use_shm false). A rectangle that is not fully
// on the root is an error. The rows stay readable until this thread's next grab.
PixelRows grab_root(int32_t x, int32_t y, uint32_t width, uint32_t height, bool use_shm = true);
// The same, read into a picture.
Picture capture_root(int32_t x, int32_t y, uint32_t width, uint32_t height, bool use_shm = true);

// Whether this thread's connection captures through MIT-SHM.
bool shared_memory_in_use();

// The root window's size in pixels.
MonitorFrame root_frame();

// The display source of the capture commands on X11.
class XcbDisplaySource final : public DisplaySource {
 public:
  Display display_at(int32_t x, int32_t y) override;
  MonitorFrame display_bounds(uint32_t display_id) override;
  PixelRows capture_part(uint32_t display_id, const PixelRect& rect) override;
};

}  // namespace screen::x11
