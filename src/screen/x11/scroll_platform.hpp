// The scrolling capture's platform on X11: pictures and monitors from the xcb layer, the window under a
// point through window-manager frames, the pointer, and XTest wheel buttons. All X traffic uses the
// calling thread's own connection.
#pragma once

#include "screen/scroll_capture.hpp"
#include "screen/x11/xcb_display.hpp"

#include <functional>

namespace screen::x11 {

// The process owning the top-level client window at a root point: found top to bottom through the
// window manager's frames by WM_STATE, owner by _NET_WM_PID. None over the bare root or for a window
// without a pid.
std::optional<int64_t> window_owner_at(int32_t x, int32_t y);

class XcbScrollPlatform final : public ScreenPlatform {
 public:
  // The program's windows belong to the shell: these run the window rules on the main thread and wait.
  using HideFn = std::function<HideOutcome()>;
  using RestoreFn = std::function<std::optional<std::string>(std::vector<HiddenWindow>&)>;
  XcbScrollPlatform(HideFn hide, RestoreFn restore) : hide_(std::move(hide)), restore_(std::move(restore)) {}

  Display display_at(int32_t x, int32_t y) override { return XcbDisplaySource().display_at(x, y); }
  MonitorFrame display_bounds(uint32_t display_id) override { return XcbDisplaySource().display_bounds(display_id); }
  PixelRows capture_part(uint32_t display_id, const PixelRect& rect) override {
    return XcbDisplaySource().capture_part(display_id, rect);
  }
  std::optional<int64_t> window_owner_at(int32_t x, int32_t y) override;
  std::optional<PointerState> pointer() override;
  void warp_pointer(int32_t x, int32_t y) override;
  bool post_scroll_lines(int32_t lines) override;
  bool input_allowed() override;
  int64_t own_pid() override;
  HideOutcome hide_app_windows() override { return hide_(); }
  std::optional<std::string> restore_panel(std::vector<HiddenWindow>& hidden) override { return restore_(hidden); }
  void sleep_ms(uint32_t ms) override;
  uint64_t now_ms() override;

 private:
  HideFn hide_;
  RestoreFn restore_;
};

}  // namespace screen::x11
