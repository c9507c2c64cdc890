// The scrolling capture: scrolls the window under a selection with synthetic wheel lines, joins the
// frames with the stitcher and answers with one tall PNG. Everything it asks of the system goes through
// ScreenPlatform, so the same driver runs on X11 and on the fake platform of the tests.
#pragma once

#include "screen/capture.hpp"
#include "screen/picture.hpp"
#include "screen/region.hpp"
#include "shell/command.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace screen {

// The pointer as the window system reports it: position in desktop pixels and the X11 key-button mask.
struct PointerState {
  int32_t x = 0, y = 0;
  uint32_t mask = 0;
};

// Key-button mask bits (X11 values).
inline constexpr uint32_t kMaskShift = 1u << 0, kMaskLock = 1u << 1, kMaskControl = 1u << 2, kMaskMod1 = 1u << 3,
                          kMaskMod2 = 1u << 4, kMaskMod4 = 1u << 6, kMaskButton1 = 1u << 8, kMaskButton2 = 1u << 9,
                          kMaskButton3 = 1u << 10;
// Held modifiers that stop a capture: Shift, Control, Alt (Mod1) and Super (Mod4). Lock and NumLock
// (Mod2) are states, not keys being held.
inline constexpr uint32_t kStopModifiers = kMaskShift | kMaskControl | kMaskMod1 | kMaskMod4;
inline constexpr uint32_t kStopButtons = kMaskButton1 | kMaskButton2 | kMaskButton3;

// One of the program's windows hidden for the capture: its label and the identity of its native window
// (a recreated window has another identity and is not shown again).
struct HiddenWindow {
  std::string label;
  uintptr_t native = 0;
};

struct HideOutcome {
  std::vector<HiddenWindow> hidden;     // hidden so far, in order, also when hiding failed
  std::optional<std::string> failure;   // the text to fail with
};

// The program's windows as the shell sees them; every call runs on the main thread.
class AppWindowOps {
 public:
  virtual ~AppWindowOps() = default;
  virtual std::vector<std::string> labels() = 0;            // the webview windows, in the shell's order
  virtual bool is_visible(const std::string& label) = 0;    // throws std::exception with the shell's text
  virtual void hide(const std::string& label) = 0;
  virtual std::optional<uintptr_t> native(const std::string& label) = 0;  // none: no such window; 0: no native window
  virtual void show(const std::string& label) = 0;
};

// The hiding and showing rules, for the shell to run on its main thread.
HideOutcome hide_app_windows(AppWindowOps& ops);
std::optional<std::string> restore_app_windows(AppWindowOps& ops, std::vector<HiddenWindow>& hidden);

class ScreenPlatform : public DisplaySource {
 public:
  // The process that owns the front-most application window at the point; none for no window or a
  // window without an owner.
  virtual std::optional<int64_t> window_owner_at(int32_t x, int32_t y) = 0;
  virtual std::optional<PointerState> pointer() = 0;
  virtual void warp_pointer(int32_t x, int32_t y) = 0;
  // Posts n wheel lines (negative: toward the end of the content), sent before it returns. False when
  // they could not be posted.
  virtual bool post_scroll_lines(int32_t lines) = 0;
  // Whether this session lets the program post synthetic input at all.
  virtual bool input_allowed() = 0;
  virtual int64_t own_pid() = 0;
  // Hide and show the program's windows on the main thread, waiting for it.
  virtual HideOutcome hide_app_windows() = 0;
  virtual std::optional<std::string> restore_panel(std::vector<HiddenWindow>& hidden) = 0;
  virtual void sleep_ms(uint32_t ms) = 0;
  virtual uint64_t now_ms() = 0;  // monotonic
};

struct ScreenRect {
  int32_t x = 0, y = 0, width = 1, height = 1;
};

inline constexpr const char* kBusyText = "A scrolling screenshot is already running. Wait for its preview.";
inline constexpr const char* kNoInputNote =
    "Velto can't scroll other apps here: this session does not allow synthetic input (no XTEST extension, or a "
    "Wayland session). The visible area was captured instead.";
inline constexpr const char* kRefusedSuffix = " stopped: the session refused the synthetic input";

// Rows to keep so that a picture of `rows` rows whose PNG took `png_size` bytes fits the budget.
uint32_t png_budget_rows(uint32_t rows, size_t png_size);

// Whether the user has left the pointer alone: inside the rectangle, no button or stop modifier held, and
// the target process's window under it.
bool pointer_still_ours(ScreenPlatform& platform, const ScreenRect& rect, int64_t target_pid);

// The command: arguments as capture_region, answer {pngBase64, width, height, screens, stop, detail}.
// Blocks for the whole session: call it on a worker thread, never on the main thread (the window calls
// wait for the main thread). Throws shell::CommandError with the failure text.
shell::Json capture_scrolling(const CaptureRegion& region, const WindowQuery& selector, ScreenPlatform& platform);

}  // namespace screen
