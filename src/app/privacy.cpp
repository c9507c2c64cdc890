/*
 * Brings each window's capture exclusion and taskbar presence in line with a shared set of privacy
 * flags, and reports the result as JSON. set_window_privacy stores new flags under the lock and
 * applies them at once, while the apply functions put the stored flags back on windows later. Both
 * go through set_capture_protection, which checks the window's real state instead of relying on
 * the request. The selector window is treated apart: its exclusion is wanted whatever the flags
 * say.
 */
#include "app/privacy.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velto {

using shell::Json;

namespace {

// The flags without taking the lock (they are atomic); the guard owns no lock.
const WindowPrivacy& unlocked(ManagedWindowPrivacy& m) {
  // The guard is given an empty unique_lock, so status can be read while another caller holds the
  // mutex. Two flags read this way may come from different moments.
  ManagedWindowPrivacy::Guard g(m, std::unique_lock<std::mutex>());
  return *g;
}

const char* state_name(bool excluded) { return excluded ? "Excluded" : "Off"; }

// Either flag is enough: with shield off and temporary_capture on, exclusion is still wanted.
bool wanted_exclusion(const WindowPrivacy& f) { return f.shield.load() || f.temporary_capture.load(); }

// The taskbar switch: every window skips the taskbar and pager while hidden; shown again, every window
// but the selector, which is an overlay and never a taskbar entry of its own.
std::optional<std::string> set_taskbar_visible(WindowSet& set, bool visible) {
  std::optional<std::string> first;
  for (AppWindow* w : set.windows()) {
    if (visible && w->label() == kSelectorLabel) continue;
    auto err = w->set_skip_taskbar(!visible);
    // Only the first error is kept, but the loop goes on so that one failing window does not leave
    // the others unswitched.
    if (err && !first) first = std::move(err);
  }
  return first;
}

Json status_of(const WindowPrivacy& flags, WindowSet& set) {
  bool wanted = wanted_exclusion(flags);
  struct Entry {
    std::string label;
    bool requested;
    CaptureRead state;
  };
  std::vector<Entry> entries;
  for (AppWindow* w : set.windows()) {
    std::string label = w->label();
    bool requested = wanted || label == kSelectorLabel;
    entries.push_back({std::move(label), requested, read_capture_state(*w)});
  }
  // Sorting by label makes the output independent of the window set's order; windows with equal
  // labels keep their relative order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.label < b.label; });
  Json windows = Json::array();
  for (auto& e : entries) {
    Json entry = Json::object();
    entry["label"] = e.label;
    entry["requested"] = e.requested;
    // Exactly one of mode and error is non-null: a readable window gives "excluded" or "off", and
    // an unreadable one gives its error text.
    if (auto* excluded = std::get_if<bool>(&e.state)) {
      entry["mode"] = *excluded ? "excluded" : "off";
      entry["error"] = nullptr;
    } else {
      entry["mode"] = nullptr;
      entry["error"] = std::get<std::string>(e.state);
    }
    windows.push_back(std::move(entry));
  }
  Json status = Json::object();
  status["platform"] = "linux";
  status["temporaryCapture"] = flags.temporary_capture.load();
  status["windows"] = std::move(windows);
  return status;
}

}  // namespace

// The handle is checked first, so the protection state is only asked of a window that exists. The
// result holds either the state or an error text.
CaptureRead read_capture_state(AppWindow& window) {
  auto handle = window.native_handle();
  if (handle.error) return "Could not read the window handle: " + *handle.error;
  if (!handle.exists) return std::string("The window system has not created this window yet.");
  return window.content_protected();
}

// Returns nullopt only when a read has confirmed the wanted state. If the first read fails, the
// change is still attempted and the second read decides.
std::optional<std::string> set_capture_protection(AppWindow& window, bool wanted) {
  auto before = read_capture_state(window);
  // A window already in the wanted state is left alone, so repeated passes do not set it again.
  if (auto* s = std::get_if<bool>(&before); s && *s == wanted) return std::nullopt;
  if (auto err = window.set_content_protected(wanted)) return "The window system rejected capture protection: " + *err;
  auto after = read_capture_state(window);
  if (auto* err = std::get_if<std::string>(&after)) return *err;
  bool actual = std::get<bool>(after);
  // The setter can report success without taking effect. If true was wanted and false is read
  // back, the text says "Off instead of Excluded".
  if (actual != wanted)
    return std::string("The window system returned ") + state_name(actual) + " instead of " + state_name(wanted) +
           ". Full capture exclusion is unavailable.";
  return std::nullopt;
}

void apply_window_privacy(ManagedWindowPrivacy& privacy, WindowSet& set, AppWindow& window) {
  // If the lock is busy or poisoned this pass is skipped rather than waited for, and the window
  // keeps its current state.
  auto guard = privacy.try_lock();
  if (!guard || guard.poisoned()) return;
  (void)set_capture_protection(window, wanted_exclusion(*guard));
  (void)set_taskbar_visible(set, !guard->hide_from_taskbar.load());
}

void apply_privacy_to_all_windows(ManagedWindowPrivacy& privacy, WindowSet& set) {
  for (AppWindow* w : set.windows()) {
    if (w->label() == kSelectorLabel) {
      // A selector that cannot be excluded from capture is hidden. This needs no flags, so it
      // happens even when the lock is busy.
      if (set_capture_protection(*w, true)) w->hide();
    } else {
      apply_window_privacy(privacy, set, *w);
    }
  }
}

Json set_window_privacy(ManagedWindowPrivacy& privacy, WindowSet& set, bool shield, bool hide_from_taskbar) {
  std::string failure;
  {
    auto guard = privacy.lock();
    if (guard.poisoned()) {
      failure = kPrivacyPoisoned;
    } else {
      // Stored before wanted_exclusion runs, so the result reflects the new shield together with
      // any temporary capture. The new flags stay stored even if a window fails below.
      guard->shield.store(shield);
      guard->hide_from_taskbar.store(hide_from_taskbar);
      bool wanted = wanted_exclusion(*guard);
      std::vector<std::string> parts;
      // Failures are collected so that each window is still tried; they are later joined with ";
      // ", each led by its window's label.
      for (AppWindow* w : set.windows()) {
        std::string label = w->label();
        if (auto err = set_capture_protection(*w, wanted || label == kSelectorLabel))
          parts.push_back(label + ": " + *err);
      }
      if (auto err = set_taskbar_visible(set, !hide_from_taskbar))
        parts.push_back("Could not update the taskbar entry: " + *err);
      // The status is built while the lock is still held, so another caller of this function
      // cannot change the flags in between.
      if (parts.empty()) return status_of(*guard, set);
      for (size_t i = 0; i < parts.size(); ++i) failure += (i ? "; " : "") + parts[i];
    }
  }
  // Thrown after the lock is released, so an answered error never marks the lock poisoned.
  throw shell::CommandError(failure);
}

Json window_privacy_status(ManagedWindowPrivacy& privacy, WindowSet& set) { return status_of(unlocked(privacy), set); }

}  // namespace velto

namespace velto {

// The sleep comes first, so the first pass runs one interval after the start, and a false result
// from sleep ends the loop without another pass.
void privacy_refresh_loop(const RefreshHooks& hooks) {
  while (hooks.sleep(kPrivacyRefreshInterval)) hooks.pass_on_main();
}

}  // namespace velto
