// A fake window set: windows that record what is done to them, with scriptable failures.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.hpp"

namespace tray_test {

// Scripted errors are checked before any state changes, so a refused call leaves prot or skip as
// it was. Fields are public so that a test can arrange a starting state and read the outcome
// directly.
struct FakeWindow : velto::AppWindow {
  explicit FakeWindow(std::string l, std::vector<std::string>* log = nullptr) : name(std::move(l)), log(log) {}
  std::string name;
  std::vector<std::string>* log;
  bool visible = true, minimized = false, focused = false, prot = false, skip = false;
  // Failures to play.
  std::optional<std::string> handle_error, protect_error, skip_error;
  bool exists = true;
  // When false, set_content_protected answers success but prot keeps its old value: a switch that
  // is accepted and does not hold.
  bool protection_sticks = true;
  int protect_switches = 0;

  std::string label() const override { return name; }
  Handle native_handle() override { return {handle_error, exists}; }
  bool content_protected() override { return prot; }
  std::optional<std::string> set_content_protected(bool on) override {
    // Counted before the scripted refusal, so a count of zero proves that no switch was even
    // tried.
    ++protect_switches;
    if (protect_error) return protect_error;
    if (protection_sticks) prot = on;
    return std::nullopt;
  }
  std::optional<std::string> set_skip_taskbar(bool on) override {
    if (skip_error) return skip_error;
    skip = on;
    return std::nullopt;
  }
  void note(const char* what) {
    if (log) log->push_back(name + "." + what);
  }
  void show() override { visible = true, note("show"); }
  void hide() override { visible = false, note("hide"); }
  void unminimize() override { minimized = false, note("unminimize"); }
  void set_focus() override { focused = true, note("focus"); }
};

// Each window keeps a pointer to this set's log, so the set must stay where it is once windows are
// added.
struct FakeWindowSet : velto::WindowSet {
  std::vector<std::unique_ptr<FakeWindow>> list;
  std::vector<std::string> log;
  FakeWindow& add(const std::string& label) {
    list.push_back(std::make_unique<FakeWindow>(label, &log));
    // The reference survives later calls to add, because the vector moves only the owning
    // pointers.
    return *list.back();
  }
  std::vector<velto::AppWindow*> windows() override {
    std::vector<velto::AppWindow*> out;
    for (auto& w : list) out.push_back(w.get());
    return out;
  }
};

}  // namespace tray_test
