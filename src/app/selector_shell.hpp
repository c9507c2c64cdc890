// The selector window and the capture commands' window queries on the running application. Window
// work happens on the main thread: AppSelectorShell's methods run there; the queries and
// run_selector_step may be called from a worker and wait for the main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "screen/capture.hpp"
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
  void build_selector(const screen::SelectorWindowSpec& spec) override;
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

// Runs `step` on the main thread: at once when already there, otherwise queued and waited for. A
// shell::CommandError it throws comes back to the caller with its text.
void run_on_main_thread(shell::App& app, const std::function<void()>& step);

// Where the window with this label is, asked on the main thread (nothing when there is none).
screen::WindowQuery window_query(shell::App& app, std::string_view label);

// The window-destroyed path of the selector window: the pending request goes to the main window as
// `region-selector-closed`.
void selector_destroyed(shell::App& app);

}  // namespace velto
