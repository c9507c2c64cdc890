// What the tray and window privacy need of the program's windows, without GTK: the program's windows are
// shell windows (shell_windows.hpp), tests use fakes. Main thread only, like the windows themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual std::string label() const = 0;

  // The platform window behind it: an error text when the shell cannot tell, `exists` false when the
  // window system has not created it yet.
  struct Handle {
    std::optional<std::string> error;
    bool exists = false;
  };
  virtual Handle native_handle() = 0;
  // The capture protection recorded for the window.
  virtual bool content_protected() = 0;
  // The shell's content protection switch; an error text when it refuses.
  virtual std::optional<std::string> set_content_protected(bool on) = 0;
  // The skip-taskbar and skip-pager hints; an error text when they cannot be set.
  virtual std::optional<std::string> set_skip_taskbar(bool on) = 0;

  // Each may fail; failures are dropped.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void set_focus() = 0;
};

// The application's windows in the shell's order.
class WindowSet {
 public:
  virtual ~WindowSet() = default;
  virtual std::vector<AppWindow*> windows() = 0;
  AppWindow* find(std::string_view label) {
    for (AppWindow* w : windows())
      if (w->label() == label) return w;
    return nullptr;
  }
};

}  // namespace velto
