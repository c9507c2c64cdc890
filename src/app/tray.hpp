// The tray icon and its menu, what its items do, and bringing the main window forward.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_window.hpp"
#include "app/privacy.hpp"
#include "app/quit.hpp"
#include "shell/command.hpp"

namespace shell {
class App;
}

namespace velto {

inline constexpr std::string_view kTrayId = "velto-tray";
inline constexpr std::string_view kTrayTooltip = "Velto: interview copilot";
inline constexpr std::string_view kTrayEvent = "velto:tray";
inline constexpr std::string_view kConfirmQuitEvent = "velto:confirm-quit";

struct TrayMenuItem {
  bool separator = false;
  std::string id;
  std::string text;
  bool enabled = false;
};
// The ten entries in order; the first shows the running version.
std::vector<TrayMenuItem> tray_menu_items(std::string_view version);

// What the tray's handlers act on: the program, or a fake in tests.
class TrayTarget {
 public:
  virtual ~TrayTarget() = default;
  virtual void show_main_window() = 0;
  // Each returns an error text that the callers drop.
  virtual std::optional<std::string> emit_tray_action(std::string_view id) = 0;
  virtual std::optional<std::string> emit_confirm_quit() = 0;
  virtual void exit(int code) = 0;
  virtual bool capture_in_progress() = 0;
  virtual Instant now() = 0;
  virtual ManagedQuitRequest& quit_request() = 0;
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  enum class Button { Left, Right, Middle } button = Button::Left;
  bool released = true;  // clicks: the button went up (false: it went down)
};

void handle_tray_menu_event(TrayTarget& target, std::string_view id);
void handle_tray_icon_event(TrayTarget& target, const TrayIconEvent& event);

// Applies the privacy flags to `main`, then shows, unminimizes and focuses it; nothing without one.
void show_main_window(ManagedWindowPrivacy& privacy, WindowSet& set);

// The program's side: the same on the application.
void handle_tray_menu_event(shell::App& app, std::string_view id);
void handle_tray_icon_event(shell::App& app, const TrayIconEvent& event);
std::optional<std::string> emit_tray_action(shell::App& app, std::string_view id);
std::optional<std::string> emit_confirm_quit(shell::App& app);
// The application's WindowPrivacy state (defaults when it has none registered).
ManagedWindowPrivacy& privacy_of(shell::App& app);
// Whether a capture session (a live session or an audio test) is starting or running.
bool capture_in_progress(shell::App& app);

}  // namespace velto
