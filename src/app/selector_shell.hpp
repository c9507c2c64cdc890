// The selector window and the capture commands' window queries on the running application. Window
// work happens on the main thread: AppSelectorShell's methods run there; the queries and
// run_selector_step may be called from a worker and wait for the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/capture.hpp"
#include "screen/scroll_capture.hpp"
#include "screen/selector_window.hpp"
#include "shell/app.hpp"

namespace velto {

// Text of a window step the main thread did not run in time.
inline constexpr const char* kMainThreadBusy = "The window system did not answer in time";

class AppSelectorShell final : public screen::SelectorShell {
 public:
  explicit AppSelectorShell(shell::App& app) : app_(app) {}
  bool selector_exists() override;
  bool main_exists() override;
  std::optional<screen::ShellMonitor> main_monitor() override;
  void build_selector(const screen::SelectorWindowSettings& settings) override;
  void close_selector() override;
  void hide_selector() override;
  void protect_selector() override;
  void set_selector_focusable(bool focusable) override;
  void show_selector() override;
  void focus_selector() override;
  bool raise_selector_without_focus() override;

 private:
  shell::Window& selector();
  shell::App& app_;
};

// Before a new selector window opens: where the screen cannot show through a transparent window, a
// picture of the main window's monitor for the selector page to draw behind itself (none where the
// screen composites or the picture cannot be taken). An existing selector keeps its picture. Called
// from a worker: the window facts come from the main thread, the picture from the worker's own X
// connection.
void prepare_selector_backdrop(shell::App& app);

// Runs `step` on the main thread: at once when already there, otherwise queued and waited for. A
// shell::CommandError it throws comes back to the caller with its text.
void run_on_main_thread(shell::App& app, const std::function<void()>& step);

// Where the window with this label is, asked on the main thread (nothing when there is none).
screen::WindowQuery window_query(shell::App& app, std::string_view label);

// The program's windows for the scrolling capture (main thread only).
class AppWindowsOnShell final : public screen::AppWindowOps {
 public:
  explicit AppWindowsOnShell(shell::App& app) : app_(app) {}
  std::vector<std::string> labels() override;
  bool is_visible(const std::string& label) override;
  void hide(const std::string& label) override;
  std::optional<uintptr_t> native(const std::string& label) override;
  // Back to the front without taking the focus from the window being captured.
  void show(const std::string& label) override;

 private:
  shell::Window& window(const std::string& label);
  shell::App& app_;
};

// Hides the program's windows for the scrolling capture, or shows them again, from any thread but the
// main one: the rules run on the main thread and the caller waits.
screen::HideOutcome hide_windows_for_capture(shell::App& app);
std::optional<std::string> restore_windows_after_capture(shell::App& app, std::vector<screen::HiddenWindow>& hidden);

// The window-destroyed path of the selector window: the pending request goes to the main window as
// `region-selector-closed`.
void selector_destroyed(shell::App& app);

}  // namespace velto
