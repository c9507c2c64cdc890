// The program's hooks into the shell: the second-instance callback, the window-event handler, the setup
// hook, and the steps of the tray and window privacy (filled in by their modules).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace velto {

// Shows, unminimizes and focuses the main window; nothing when there is none. Main thread.
void show_main_window(shell::App& app);

void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);
void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent event);
std::optional<std::string> setup_app(shell::App& app);

// Tray icon and menu; returns an error text when they cannot be built. Does nothing yet.
std::optional<std::string> setup_tray(shell::App& app);
// Applies the privacy flags to every window. Does nothing yet.
void apply_privacy_to_all_windows(shell::App& app);
// Re-applies the privacy flags every 2 seconds for the life of the process. Ends at once for now.
void privacy_refresh_loop(shell::App& app);
// Per-window privacy steps for the window-event handler. Do nothing yet.
void apply_window_privacy(shell::App& app, shell::Window& window);
// Returns an error text when the selector window's capture exclusion cannot be set.
std::optional<std::string> set_capture_protection(shell::App& app, shell::Window& window, bool on);

}  // namespace velto
