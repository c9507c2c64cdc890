// One function per app command. Commands whose module is not in this build answer
// "{command} is not available in this build yet"; wiring a module replaces that line with its call.
#include "app/commands.hpp"

#include "app/lifecycle.hpp"
#include "app/privacy.hpp"
#include "app/tray.hpp"
#include "app/shell_windows.hpp"
#include "shell/app.hpp"

namespace velto::commands {

namespace {
[[noreturn]] void not_available(const Call& c) {
  throw shell::CommandError(std::string(c.command) + " is not available in this build yet");
}
}  // namespace

Json app_icon(Call& c, std::uint32_t) { not_available(c); }

Json quit_app(Call& c) {
  if (c.app) c.app->exit(0);
  return nullptr;
}

// Token store.
Json save_token(Call& c, const std::string&) { not_available(c); }
Json load_token(Call& c) { not_available(c); }
Json clear_token(Call& c) { not_available(c); }

// Audio capture and source lists.
Json stop_capture(Call& c, std::optional<std::uint64_t>) { not_available(c); }
Json start_capture(Call& c, StartCaptureArgs&&) { not_available(c); }
Json list_audio_apps(Call& c) { not_available(c); }
Json list_audio_devices(Call& c) { not_available(c); }
Json list_output_devices(Call& c) { not_available(c); }

// Updates.
Json check_update(Call& c, const std::string&) { not_available(c); }
Json install_update(Call& c) { not_available(c); }
Json download_update(Call& c, ChannelPtr) { not_available(c); }

// Screen capture and the selector window.
Json capture_screen(Call& c) { not_available(c); }
Json capture_region(Call& c, const CaptureRegion&) { not_available(c); }
Json capture_scrolling(Call& c, const CaptureRegion&) { not_available(c); }
Json open_region_selector(Call& c) { not_available(c); }
Json begin_region_request(Call& c, const SelectorRequest&) { not_available(c); }
Json check_region_request(Call& c, const SelectorRequest&) { not_available(c); }
Json clear_region_request(Call& c, const SelectorRequest&) { not_available(c); }
Json current_region_request(Call& c) { not_available(c); }
Json reveal_region_selector(Call& c, bool) { not_available(c); }

// Sign-in.
Json google_sign_in(Call& c, const std::string&, const std::string&) { not_available(c); }
Json google_sign_in_cancel(Call& c) { not_available(c); }

// Window privacy.
Json set_window_privacy(Call& c, const SetWindowPrivacyArgs& args) {
  if (!c.app) not_available(c);
  ShellWindowSet set(*c.app);
  return velto::set_window_privacy(privacy_of(*c.app), set, args.shield, args.hide_from_taskbar);
}
Json window_privacy_status(Call& c) {
  if (!c.app) not_available(c);
  ShellWindowSet set(*c.app);
  return velto::window_privacy_status(privacy_of(*c.app), set);
}

}  // namespace velto::commands
