#include "app/lifecycle.hpp"

#include "app/managed_state.hpp"
#include <thread>

#include "shell/window.hpp"

namespace velto {

void show_main_window(shell::App& app) {
  shell::Window* w = app.get_window("main");
  if (!w) return;
  w->show();
  w->unminimize();
  w->set_focus();
}

void on_second_instance(shell::App& app, std::vector<std::string>, std::string) { show_main_window(app); }

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent event) {
  using E = shell::WindowEvent;
  bool privacy_event = event == E::Focused || event == E::Unfocused || event == E::ScaleFactorChanged || event == E::ThemeChanged;
  if (window.label() == "region") {
    if (event == E::Destroyed) {
      std::optional<SelectorRequest> pending;
      {
        auto guard = app.state<SelectorRequests>().lock();
        if (guard.poisoned()) return;  // the slot keeps its content; nothing is sent
        pending.swap(guard->pending);
      }
      // Emitted after the lock is released.
      if (pending) app.emit_to("main", "region-selector-closed", to_json(*pending));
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

std::optional<std::string> setup_tray(shell::App&) { return std::nullopt; }
void apply_privacy_to_all_windows(shell::App&) {}
void privacy_refresh_loop(shell::App&) {}
void apply_window_privacy(shell::App&, shell::Window&) {}
std::optional<std::string> set_capture_protection(shell::App&, shell::Window& window, bool on) {
  window.set_content_protected(on);
  return std::nullopt;
}

}  // namespace velto
