/*
 * Places the selector window over the main window's monitor and brings it to the front. Opening
 * reuses an existing window or builds a new one, and revealing needs one that exists. Both turn on
 * capture protection before they present the window.
 */
#include "screen/selector_window.hpp"

#include "shell/command.hpp"

namespace screen {

SelectorWindowSettings selector_window_settings(const ShellMonitor& monitor) {
  SelectorWindowSettings settings;
  // A scale that is zero, negative or NaN falls back to 1. At scale 2, a 2880 pixel wide frame
  // becomes 1440 logical units.
  const double s = monitor.scale > 0 ? monitor.scale : 1.0;
  settings.x = monitor.frame.x / s;
  settings.y = monitor.frame.y / s;
  settings.width = monitor.frame.width / s;
  settings.height = monitor.frame.height / s;
  return settings;
}

void present_region_selector(SelectorShell& shell, bool keyboard) {
  // Set before focusing, since the window is built unfocusable.
  shell.set_selector_focusable(keyboard);
  if (keyboard) {
    shell.show_selector();
    shell.focus_selector();
  } else if (!shell.raise_selector_without_focus()) {
    throw shell::CommandError(kSelectorNotCreatedYet);
  }
}

void open_region_selector(SelectorShell& shell) {
  if (shell.selector_exists()) {
    // Re-present the same window where it is.
    shell.hide_selector();
    shell.protect_selector();
    present_region_selector(shell, false);
    return;
  }
  if (!shell.main_exists()) throw shell::CommandError("Velto window not found");
  const std::optional<ShellMonitor> monitor = shell.main_monitor();
  if (!monitor) throw shell::CommandError("No monitor found for the Velto window");
  shell.build_selector(selector_window_settings(*monitor));
  try {
    shell.protect_selector();
  } catch (const shell::CommandError&) {
    // No unprotected selector window may remain.
    try {
      shell.close_selector();
    } catch (...) {
    }
    // Rethrows the protection error, even if closing failed too.
    throw;
  }
  present_region_selector(shell, false);
}

void reveal_region_selector(SelectorShell& shell, bool keyboard) {
  if (!shell.selector_exists()) throw shell::CommandError("Screenshot selector was closed");
  shell.protect_selector();
  present_region_selector(shell, keyboard);
}

}  // namespace screen
