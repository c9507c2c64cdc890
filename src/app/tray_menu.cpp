/*
 * Builds the tray menu and turns a chosen entry or an icon click into calls on a TrayTarget. The
 * menu handler compares the same id strings that the builder writes, so the two must change
 * together. Bringing the main window forward works on a WindowSet instead.
 */
#include "app/tray.hpp"

namespace velto {

std::vector<TrayMenuItem> tray_menu_items(std::string_view version) {
  return {
      {false, "version", "Velto " + std::string(version), false},
      {true, "", "", false},
      {false, "show", "Open Velto", true},
      {false, "new-session", "New session\u2026", true},
      {false, "history", "Past sessions", true},
      {true, "", "", false},
      {false, "web", "Velto on the web", true},
      {false, "settings", "Settings", true},
      {true, "", "", false},
      {false, "quit", "Quit Velto", true},
  };
}

// Other ids, such as "version" or a separator's empty one, do nothing.
void handle_tray_menu_event(TrayTarget& target, std::string_view id) {
  if (id == "show") {
    target.show_main_window();
  } else if (id == "new-session" || id == "history" || id == "settings") {
    target.show_main_window();
    (void)target.emit_tray_action(id);
  } else if (id == "web") {
    (void)target.emit_tray_action(id);
  } else if (id == "quit") {
    auto action = decide_quit(target.quit_request(), target.now(), [&] { return target.capture_in_progress(); });
    if (action == QuitAction::AskToConfirm) {
      // The window comes forward first, so the question is not asked behind a hidden one.
      target.show_main_window();
      (void)target.emit_confirm_quit();
    } else {
      target.exit(0);
    }
  }
}

void handle_tray_icon_event(TrayTarget& target, const TrayIconEvent& event) {
  if (event.kind == TrayIconEvent::Kind::Click && event.button == TrayIconEvent::Button::Left && event.released)
    target.show_main_window();
}

void show_main_window(ManagedWindowPrivacy& privacy, WindowSet& set) {
  AppWindow* w = set.find("main");
  if (!w) return;
  // Applied before show, so the window does not appear without its flags.
  apply_window_privacy(privacy, set, *w);
  w->show();
  w->unminimize();
  w->set_focus();
}

}  // namespace velto
