// The program's hooks into the shell: the second-instance callback, the window-event handler, the setup
// hook, and the steps of the tray and window privacy (filled in by their modules).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace velto {

// Re-applies window privacy to the main window, then shows, unminimizes and focuses it; nothing when
// there is none. Any thread: the window work runs on the main thread.
void show_main_window(shell::App& app);

void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);
void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent event);
std::optional<std::string> setup_app(shell::App& app);

// Tray icon and menu; returns an error text when they cannot be built.
std::optional<std::string> setup_tray(shell::App& app);
// Applies the privacy flags to every window.
void apply_privacy_to_all_windows(shell::App& app);
// Re-applies the privacy flags every 2 seconds until tray_and_privacy_exiting.
void privacy_refresh_loop(shell::App& app);
// Per-window privacy steps for the window-event handler.
void apply_window_privacy(shell::App& app, shell::Window& window);
// Returns an error text when the selector window's capture exclusion cannot be set.
std::optional<std::string> set_capture_protection(shell::App& app, shell::Window& window, bool on);
// The program is ending (main thread): stops the refresh loop, takes the tray icon down and removes its
// picture file.
void tray_and_privacy_exiting();

// The process's own arguments, kept at start so an update can restart the program with them.
void set_launch_arguments(char** argv);
char** launch_arguments();

}  // namespace velto
