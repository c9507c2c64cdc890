// Window privacy: the shield (keep every window out of screen pictures) and hiding from the taskbar,
// kept in memory, applied to every window and reported per window. X11 cannot keep a window out of
// other programs' screen pictures: the shell records each window's requested protection and the status
// reads it back, and the platform is reported as "linux" so the page does not claim more than that.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <variant>

#include "app/app_window.hpp"
#include "shell/command.hpp"
#include "shell/managed.hpp"

namespace velto {

// Managed state. The flags are written only under the lock; they may be read at any time.
struct WindowPrivacy {
  std::atomic<bool> shield{false};
  std::atomic<bool> hide_from_taskbar{false};
  // Widens the wanted exclusion for the time being; nothing sets it yet, so it stays false.
  std::atomic<bool> temporary_capture{false};
};
using ManagedWindowPrivacy = shell::Managed<WindowPrivacy>;

inline constexpr std::string_view kSelectorLabel = "region";
inline constexpr std::string_view kPrivacyPoisoned = "Window privacy could not be updated";

// Excluded (true) or off (false), or an error text.
using CaptureRead = std::variant<bool, std::string>;
CaptureRead read_capture_state(AppWindow& window);
// Nothing when the window reached `wanted`, else an error text.
std::optional<std::string> set_capture_protection(AppWindow& window, bool wanted);

// Automatic re-apply of the flags to one window: skips when the lock is busy or poisoned.
void apply_window_privacy(ManagedWindowPrivacy& privacy, WindowSet& set, AppWindow& window);
// Every window; the selector window is always excluded, and hidden when that fails.
void apply_privacy_to_all_windows(ManagedWindowPrivacy& privacy, WindowSet& set);

// The two commands (sync, main thread). set_window_privacy throws shell::CommandError with the text.
shell::Json set_window_privacy(ManagedWindowPrivacy& privacy, WindowSet& set, bool shield, bool hide_from_taskbar);
shell::Json window_privacy_status(ManagedWindowPrivacy& privacy, WindowSet& set);

}  // namespace velto

#include <chrono>
#include <functional>

namespace velto {

inline constexpr std::chrono::seconds kPrivacyRefreshInterval{2};

// The periodic re-apply: sleep, then one pass, until `sleep` answers false (the program is ending).
// `pass_on_main` has the main thread run apply_privacy_to_all_windows and waits for it, boundedly; this
// thread holds no lock meanwhile, so set_window_privacy on the main thread always gets the lock.
struct RefreshHooks {
  std::function<bool(std::chrono::milliseconds)> sleep;
  std::function<void()> pass_on_main;
};
void privacy_refresh_loop(const RefreshHooks& hooks);

}  // namespace velto
