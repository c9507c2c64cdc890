// Opening and revealing the selector window (label "region"). The steps, their order and their texts
// live here; the window operations themselves are the shell's, behind SelectorShell. Both functions run
// on the main thread: `open_region_selector` is an async command whose task asks the main thread to run
// it and waits; `reveal_region_selector` is sync and already there, so it must never wait for it.
#pragma once

#include "screen/region.hpp"

#include <optional>
#include <string>

namespace screen {

// Linux wording of the text for a native window that does not exist yet.
inline constexpr const char* kSelectorNotCreatedYet = "The window system has not created the selector window yet.";

// The monitor that holds a window, as the shell reports it: frame in physical pixels and scale factor.
struct ShellMonitor {
  MonitorFrame frame;
  double scale = 1;
};

// The selector window's fixed settings, with its place over the main window's monitor in logical units.
struct SelectorWindowSettings {
  std::string label = "region";
  std::string page = "overlay.html";
  std::string title = "Velto — select area";
  double x = 0, y = 0, width = 0, height = 0;  // inner size: the monitor's full frame, not its work area
  bool resizable = false;
  bool visible = false;  // presented explicitly afterwards
  bool transparent = true;  // window and webview; only where the screen is composited
  bool decorations = false;
  bool shadow = false;
  bool always_on_top = true;
  bool focused = false;
  bool focusable = false;
  bool content_protected = true;
};

// What the selector needs of the shell. Every call runs on the main thread; a failing call throws
// shell::CommandError with the shell's own text.
class SelectorShell {
 public:
  virtual ~SelectorShell() = default;
  virtual bool selector_exists() = 0;
  virtual bool main_exists() = 0;
  // The monitor holding the main window; none when it is on no monitor.
  virtual std::optional<ShellMonitor> main_monitor() = 0;
  virtual void build_selector(const SelectorWindowSettings& settings) = 0;
  virtual void close_selector() = 0;  // errors are the caller's to ignore
  virtual void hide_selector() = 0;
  // set_capture_protection(true) of the window-privacy layer for the selector window.
  virtual void protect_selector() = 0;
  virtual void set_selector_focusable(bool focusable) = 0;
  virtual void show_selector() = 0;
  virtual void focus_selector() = 0;  // the application becomes active and the window takes key input
  // Raises the selector to the front of its level without activating the application or taking focus.
  // Returns false when the native window does not exist yet.
  virtual bool raise_selector_without_focus() = 0;
};

// The selector window's place over a monitor: physical frame divided by the scale factor.
SelectorWindowSettings selector_window_settings(const ShellMonitor& monitor);

void present_region_selector(SelectorShell& shell, bool keyboard);
void open_region_selector(SelectorShell& shell);
void reveal_region_selector(SelectorShell& shell, bool keyboard);

}  // namespace screen
