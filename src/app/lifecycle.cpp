#include "app/lifecycle.hpp"

#include "app/managed_state.hpp"
#include "app/selector_shell.hpp"
#include <thread>

#include "shell/window.hpp"

namespace velto {

void on_second_instance(shell::App& app, std::vector<std::string>, std::string) { show_main_window(app); }

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent event) {
  using E = shell::WindowEvent;
  bool privacy_event = event == E::Focused || event == E::Unfocused || event == E::ScaleFactorChanged || event == E::ThemeChanged;
  if (window.label() == "region") {
    if (event == E::Destroyed) {
      // The pending screenshot request is taken out and announced to the main window once.
      selector_destroyed(app);
      return;
    }
    if (privacy_event) {
      if (set_capture_protection(app, window, true)) window.hide();
    }
    return;
  }
  if (privacy_event) apply_window_privacy(app, window);
}

std::optional<std::string> setup_app(shell::App& app) {
  if (auto err = setup_tray(app)) return err;
  apply_privacy_to_all_windows(app);
  // The refresh thread runs for the life of the process.
  std::thread([&app] {
    try {
      privacy_refresh_loop(app);
    } catch (...) {
    }
  }).detach();
  return std::nullopt;
}

// setup_tray, the window privacy steps and show_main_window are in tray.cpp.

namespace {
char** g_launch_arguments = nullptr;
}  // namespace

void set_launch_arguments(char** argv) { g_launch_arguments = argv; }
char** launch_arguments() { return g_launch_arguments; }

}  // namespace velto
