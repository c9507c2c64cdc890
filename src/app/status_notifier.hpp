// A tray icon on the session bus (the StatusNotifierItem protocol, its menu through dbusmenu), with an
// XEmbed status icon in its place until a StatusNotifierWatcher has taken the item and a host shows it.
// Knows nothing of the program: it is given the texts, the picture, the menu entries and what a left
// click and a menu entry do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velto {

struct StatusNotifierEntry {
  bool separator = false;
  std::string id;
  std::string text;
  bool enabled = false;
};

struct StatusNotifierSpec {
  std::string id;
  std::string title;
  std::string tooltip;
  // The picture as a theme icon name in a directory of its own (both empty: none), and as RGBA pixels.
  std::string icon_name;
  std::string icon_theme_path;
  int icon_width = 0, icon_height = 0;
  std::vector<uint8_t> icon_rgba;
  std::vector<StatusNotifierEntry> menu;
  std::function<void()> activate;                     // a left click
  std::function<void(const std::string& id)> chosen;  // a menu entry
};

// Starts the icon on the main thread; it lives until stop_status_notifier (a second call does nothing).
// Returns an error text when the menu could not be made.
std::optional<std::string> start_status_notifier(StatusNotifierSpec spec);

// Takes the icon down on the main thread: leaves the bus and lets go of its connection. Nothing when
// none runs.
void stop_status_notifier();

// Whether the XEmbed icon is shown now.
bool status_notifier_fallback_shown();

}  // namespace velto
