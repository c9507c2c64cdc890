// A platform for the scrolling capture without a window system: one 1920x1080 display showing a virtual
// page in a viewport, a scripted pointer and window map, and a clock that only sleeps move.
#pragma once

#include "frame_kit.hpp"
#include "screen/scroll_capture.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fake {

// Right and bottom edges are exclusive, so neighbouring windows never share a pixel. A window
// without a pid can be hit and still reports no owner.
struct Window {
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::optional<int64_t> pid;
  bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A post moves offset, shown_offset() turns that into what is visible at the current clock, and
// capture_rect() draws it. Captures and posts take no time, so an animation advances only when the
// code under test sleeps.
class Platform final : public screen::ScreenPlatform {
 public:
  static constexpr int64_t kOwnPid = 1000, kTargetPid = 4242;
  static constexpr uint32_t kDesktopW = 1920, kDesktopH = 1080;

  // The page and where its viewport sits on the desktop.
  kit::Page page;
  kit::Viewport view;
  int32_t view_x = 100, view_y = 60;
  std::optional<int64_t> view_pid = kTargetPid;
  uint32_t rows_per_notch = 40;
  uint32_t offset = 0;  // where the content is scrolled to
  uint32_t animate_ms = 0;
  bool ignore_wheel = false;
  bool blink = false;              // every other capture is inverted: the frame never settles
  int shrink_after_post = 0;       // from this post on, captures come back one row short

  std::vector<Window> front;  // windows above the viewport, front first
  screen::PointerState pointer_state{5, 5, 0};
  bool pointer_follows_warp = true;
  bool input = true;
  int refuse_post_at = 0;  // this post attempt (1-based) is refused; 0: none
  // Runs after an accepted post has moved the page, with the number of that post counted from 1,
  // so a test can change the platform in the middle of a capture.
  std::function<void(Platform&, int post)> after_post;

  screen::HideOutcome hide_outcome{{{"main", 11}}, std::nullopt};
  std::optional<std::string> restore_failure;
  std::vector<std::vector<screen::HiddenWindow>> restored;

  // What happened.
  std::vector<int32_t> posts;
  std::vector<std::pair<int32_t, int32_t>> warps;
  std::vector<uint64_t> post_times;
  uint64_t clock = 0;
  int captures = 0;

  // The scroll bar takes the rightmost columns and the page fills the rest: a width of 500 with a
  // bar of 10 gives a page 490 wide and a bar starting at column 490. The length must be at least
  // height - header, because max_offset() subtracts unsigned numbers.
  Platform(uint32_t width, uint32_t height, uint32_t length, uint32_t header = 40, uint32_t bar = 10, uint32_t block = 8) {
    page = kit::Page{width - bar, length, block, 11};
    view = kit::Viewport{&page, width, height, header, 0, 0, bar, width - bar};
  }
  Platform(const Platform&) = delete;  // the viewport points at the page

  screen::CaptureRegion region() const {
    return {double(view_x), double(view_y), double(view.width), double(view.height)};
  }
  // The selector sits at 0,0 with scale 1, so the numbers in region() are desktop pixels as they
  // stand.
  screen::WindowQuery selector() const {
    return [] { return std::optional<screen::WindowPlacement>({0, 0, 1.0, screen::MonitorFrame{0, 0, kDesktopW, kDesktopH}}); };
  }
  // Moves in a straight line from the old position to the new one: going from 0 to 120 in 100 ms,
  // it shows 30 after 25 ms.
  uint32_t shown_offset() {
    if (!animate_ms || clock >= anim_start_ + animate_ms) return offset;
    const double t = double(clock - anim_start_) / animate_ms;
    return static_cast<uint32_t>(anim_from_ + (double(offset) - anim_from_) * t);
  }

  // DisplaySource
  screen::Display display_at(int32_t x, int32_t y) override {
    if (x < 0 || y < 0 || x >= int32_t(kDesktopW) || y >= int32_t(kDesktopH)) throw std::runtime_error("no display there");
    return {1, {0, 0, kDesktopW, kDesktopH}};
  }
  screen::MonitorFrame display_bounds(uint32_t) override { return {0, 0, kDesktopW, kDesktopH}; }
  screen::PixelRows capture_part(uint32_t, const screen::PixelRect& r) override {
    return screen::rows_of(std::make_shared<const screen::Picture>(capture_rect(int32_t(r.left), int32_t(r.top), r.width, r.height)));
  }

  // What the display shows in a rectangle of the desktop.
  screen::Picture capture_rect(int32_t x, int32_t y, uint32_t w, uint32_t h) {
    // Negative values are tested first, because x + w is unsigned: x -5 with w 10 would wrap to 5
    // and pass.
    if (x < 0 || y < 0 || x + w > kDesktopW || y + h > kDesktopH) throw std::runtime_error("off the desktop");
    ++captures;
    // Comes after the bounds check, so the request itself is valid and only the picture returned
    // is a row short.
    if (shrink_after_post && int(posts.size()) >= shrink_after_post) --h;
    const uint32_t o = shown_offset();
    // The cache is keyed by the scroll offset alone, so a page or viewport changed after a capture
    // is not drawn again at the same offset.
    if (!cached_ || cached_offset_ != o) cached_ = view.render(o), cached_offset_ = o;
    const screen::Picture& v = *cached_;
    screen::Picture out{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 50)};
    for (uint32_t r = 0; r < h; ++r) {
      const int32_t vy = y + int32_t(r) - view_y;
      if (vy < 0 || vy >= int32_t(view.height)) continue;
      // The columns of the capture that overlap the viewport. With x 90, w 50 and view_x 100,
      // copying starts at column 10 of the capture and column 0 of the viewport; the first 10
      // columns keep the grey background.
      const int32_t c0 = std::max(0, view_x - x), c1 = std::min(int32_t(w), view_x + int32_t(view.width) - x);
      if (c1 > c0) std::copy_n(v.row(vy) + (x + c0 - view_x) * 4, size_t(c1 - c0) * 4, out.row(r) + c0 * 4);
    }
    // Odd captures are inverted, starting with the first, so two captures in a row differ even
    // when the page stands still.
    if (blink && captures % 2)
      for (size_t i = 0; i < out.rgba.size(); ++i) out.rgba[i] = uint8_t(~out.rgba[i]);
    return out;
  }

  // ScreenPlatform
  std::optional<int64_t> window_owner_at(int32_t x, int32_t y) override {
    for (const Window& w : front)
      if (w.contains(x, y)) return w.pid;
    if (Window{view_x, view_y, int32_t(view.width), int32_t(view.height), view_pid}.contains(x, y)) return view_pid;
    return std::nullopt;
  }
  std::optional<screen::PointerState> pointer() override { return pointer_state; }
  // The request is recorded even when the pointer is set not to follow, so a test can tell a warp
  // that was asked for from one that worked.
  void warp_pointer(int32_t x, int32_t y) override {
    warps.emplace_back(x, y);
    if (pointer_follows_warp) pointer_state.x = x, pointer_state.y = y;
  }
  bool post_scroll_lines(int32_t lines) override {
    const int n = int(posts.size()) + 1;
    // Refused attempts count here but not in posts, so exactly one attempt fails and the next one
    // goes through. A refused post moves nothing and does not call after_post.
    if (++attempts_ == refuse_post_at) return false;
    posts.push_back(lines);
    post_times.push_back(clock);
    if (!ignore_wheel) {
      // Must be read before the start time and offset change, since shown_offset() uses both. A
      // post during an animation then continues from the position on show.
      anim_from_ = shown_offset();
      anim_start_ = clock;
      // Negative lines scroll down: -3 lines at 40 rows each add 120 to the offset. The signed
      // 64-bit sum may fall below zero before it is clamped.
      const int64_t moved = int64_t(offset) - int64_t(lines) * rows_per_notch;
      offset = uint32_t(std::clamp<int64_t>(moved, 0, view.max_offset()));
    }
    if (after_post) after_post(*this, n);
    return true;
  }
  bool input_allowed() override { return input; }
  int64_t own_pid() override { return kOwnPid; }
  screen::HideOutcome hide_app_windows() override { return hide_outcome; }
  std::optional<std::string> restore_panel(std::vector<screen::HiddenWindow>& hidden) override {
    // The list is copied before it is cleared, and it is cleared even when a failure is returned.
    restored.push_back(hidden);
    hidden.clear();
    return restore_failure;
  }
  void sleep_ms(uint32_t ms) override { clock += ms; }
  uint64_t now_ms() override { return clock; }

 private:
  int attempts_ = 0;
  std::optional<screen::Picture> cached_;
  uint32_t cached_offset_ = 0;
  uint64_t anim_start_ = 0;
  double anim_from_ = 0;
};

}  // namespace fake
