// A labelled top-level window holding one webview (same label). All methods: main thread only.
// Positions and sizes are physical pixels unless named logical; physical = logical × scale factor.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/command.hpp"
#include "shell/context.hpp"

namespace shell {

class App;

struct Position {
  int x = 0, y = 0;
};
struct Size {
  int width = 0, height = 0;
};
struct Monitor {
  std::string name;
  Position position;  // physical
  Size size;          // physical
  Position work_position;
  Size work_size;
  double scale_factor = 1;
};
Json to_json(const Monitor& m);

class Window : public std::enable_shared_from_this<Window> {
 public:
  Window(App& app, const WindowConfig& config);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

  double scale_factor() const;
  Position inner_position() const;
  Position outer_position() const;
  Size inner_size() const;
  Size outer_size() const;
  void set_size(double width, double height, bool physical);
  void set_position(double x, double y, bool physical);
  std::optional<Monitor> current_monitor() const;
  static std::vector<Monitor> monitors();
  static std::optional<Monitor> primary_monitor();

  void show();
  void hide();
  void set_focus();
  void minimize();
  void unminimize();
  void maximize();
  void unmaximize();
  void toggle_maximize();
  void set_fullscreen(bool on);
  void set_decorations(bool on);
  void set_always_on_top(bool on);
  void set_skip_taskbar(bool on);
  void start_dragging();
  // Destroys the window and its webview.
  void close();

  bool is_visible() const;
  bool is_minimized() const;
  bool is_maximized() const;
  bool is_fullscreen() const;
  bool is_focused() const;
  bool is_decorated() const;
  bool is_resizable() const;
  bool is_always_on_top() const { return always_on_top_; }
  bool is_skip_taskbar() const { return skip_taskbar_; }
  std::string title() const;
  std::string theme() const;  // "dark" or "light"

  // The protection a caller asked for (X11 cannot keep a window out of screen pictures, so it is only
  // recorded and read back).
  void set_content_protected(bool on) { content_protected_ = on; }
  bool is_content_protected() const { return content_protected_; }

  // Whether a transparent window shows what lies behind it: only where a compositor runs.
  static bool screen_shows_through();

  // Runs script in the page (fire and forget).
  void eval(const std::string& js);
  // Delivers a channel's messages (a JSON array) to the page. The script is the same for every call,
  // so the page compiles it once; the messages travel as an argument.
  void deliver_channel(double id, const std::string& messages);
  // Which events the page listens to (the close request is held back only when it does).
  bool page_listens(const std::string& event) const;
  void page_listen(const std::string& event, int delta);
  // A new page load invalidates the page's channels.
  unsigned page_generation() const { return generation_; }

  // Set by a plugin's window_created hook to keep the window hidden when it is first created.
  bool start_hidden = false;

 private:
  friend class App;
  void load_page();

  App& app_;
  std::string label_;
  std::string url_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  bool always_on_top_ = false, skip_taskbar_ = false, content_protected_ = false;
  unsigned generation_ = 0;
  GdkWindowState state_ = GdkWindowState(0);
  std::map<std::string, int> listened_;
};

}  // namespace shell
