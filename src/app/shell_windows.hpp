// The program's windows as the tray and window privacy see them (main thread only).
#pragma once

#include <memory>
#include <vector>

#include "app/app_window.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace velto {

// Forwards the AppWindow interface to one shell window. It holds a reference only, so it must not
// be used once that window is destroyed.
class ShellWindow : public AppWindow {
 public:
  explicit ShellWindow(shell::Window& w) : w_(w) {}
  shell::Window& window() { return w_; }
  std::string label() const override { return w_.label(); }
  Handle native_handle() override { return {std::nullopt, w_.gtk_window() != nullptr}; }
  bool content_protected() override { return w_.is_content_protected(); }
  std::optional<std::string> set_content_protected(bool on) override {
    // The shell's setter returns no result, so the empty answer means the request was passed on;
    // content_protected reads the state back.
    w_.set_content_protected(on);
    return std::nullopt;
  }
  std::optional<std::string> set_skip_taskbar(bool on) override {
    w_.set_skip_taskbar(on);
    return std::nullopt;
  }
  void show() override { w_.show(); }
  void hide() override { w_.hide(); }
  void unminimize() override { w_.unminimize(); }
  void set_focus() override { w_.set_focus(); }

 private:
  shell::Window& w_;
};

// A snapshot of the application's windows.
class ShellWindowSet : public WindowSet {
 public:
  // Windows opened after this point are not in the set. Each adapter is allocated on its own, so
  // the pointers from windows() hold for as long as the set lives.
  explicit ShellWindowSet(shell::App& app) {
    for (shell::Window* w : app.windows()) windows_.push_back(std::make_unique<ShellWindow>(*w));
  }
  std::vector<AppWindow*> windows() override {
    std::vector<AppWindow*> out;
    for (auto& w : windows_) out.push_back(w.get());
    return out;
  }
  // The adapter of a window of this snapshot.
  AppWindow* of(shell::Window& w) {
    // Matched by address, not label; a window that came after the snapshot gives null.
    for (auto& s : windows_)
      if (&s->window() == &w) return s.get();
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<ShellWindow>> windows_;
};

}  // namespace velto
