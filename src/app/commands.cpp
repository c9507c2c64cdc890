// One function per app command. Commands whose module is not in this build answer
// "{command} is not available in this build yet"; wiring a module replaces that line with its call.
#include "app/commands.hpp"

#include <unistd.h>

#include <cstdlib>

#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "app/token_store.hpp"
#include "audio/commands.hpp"
#include "updater/install.hpp"
#include "app/privacy.hpp"
#include "app/tray.hpp"
#include "app/selector_shell.hpp"
#include "app/shell_windows.hpp"
#include "screen/x11/scroll_platform.hpp"
#include "screen/x11/xcb_display.hpp"
#include "shell/app.hpp"

namespace velto::commands {

namespace {
[[noreturn]] void not_available(const Call& c) {
  throw shell::CommandError(std::string(c.command) + " is not available in this build yet");
}
}  // namespace

Json app_icon(Call&, std::uint32_t pid, const std::optional<std::string>& exe) { return audio::app_icon(pid, exe); }

Json quit_app(Call& c) {
  if (c.app) c.app->exit(0);
  return nullptr;
}

// Token store: the keyring item is named by the application identifier.
namespace {
app::TokenEntry token_entry_of(const Call& c) {
  if (!c.app) not_available(c);
  return app::token_entry(c.app->context().config.identifier);
}

template <class T>
shell::Managed<T>& state_of(Call& c) {
  if (!c.app) not_available(c);
  return c.app->state<T>();
}
}  // namespace

Json save_token(Call& c, const std::string& token) {
  app::save_token(token_entry_of(c), token);
  return nullptr;
}
Json load_token(Call& c) {
  auto token = app::load_token(token_entry_of(c));
  return token ? Json(*token) : Json(nullptr);
}
Json clear_token(Call& c) {
  app::clear_token(token_entry_of(c));
  return nullptr;
}

// Audio capture and source lists.
Json stop_capture(Call& c, std::optional<std::uint64_t> capture_id) {
  audio::stop_capture(state_of<CaptureState>(c), capture_id);
  return nullptr;
}
Json start_capture(Call& c, StartCaptureArgs&& a) {
  audio::StartCaptureArgs args;
  args.capture_id = a.capture_id;
  args.mic_device_id = std::move(a.mic_device_id);
  args.system_audio = a.system_audio;
  args.system.process_id = a.system_process_id;
  args.system.process_exe = std::move(a.system_process_exe);
  args.system.device = std::move(a.system_device);
  args.on_event = std::move(a.on_event);
  return audio::start_capture(state_of<CaptureState>(c), std::move(args)).json();
}
Json list_audio_apps(Call&) { return audio::list_audio_apps(); }
Json list_audio_devices(Call&) { return audio::list_audio_devices(); }
Json list_output_devices(Call&) { return audio::list_output_devices(); }

// Updates.
namespace {
updater::Settings update_settings(const Call& c) {
  const auto& cfg = c.app->context().config;
  updater::Settings s{std::string(c.app->context().package.version_text), std::string(cfg.updater.pubkey),
                      cfg.updater.signed_version_required, {}};
#ifdef VELTO_AUTOMATION
  // Test builds only: the whole-program update test signs with its own key and serves with its own
  // certificate. Release builds trust nothing but the built-in key and the system's store.
  if (const char* key = std::getenv("VELTO_TEST_UPDATER_PUBKEY")) s.pubkey = key;
  if (const char* ca = std::getenv("VELTO_TEST_UPDATE_CA")) s.ca_file = ca;
#endif
  return s;
}
}  // namespace

Json check_update(Call& c, const std::string& api_url) {
  auto& state = state_of<PendingUpdate>(c);
  return updater::check_update(state, update_settings(c), api_url);
}
Json download_update(Call& c, ChannelPtr on_event) {
  auto& state = state_of<PendingUpdate>(c);
  updater::download_update(state, update_settings(c), on_event);
  return nullptr;
}
Json install_update(Call& c) {
  auto& state = state_of<PendingUpdate>(c);
  auto& capture = state_of<CaptureState>(c);
  updater::InstallHooks hooks{
      [&]() -> std::optional<std::string> {
        if (!audio::try_set_update_installing(capture)) return std::string(updater::kStillListening);
        return std::nullopt;
      },
      [&] { audio::clear_update_installing(capture); },
      [](const std::vector<unsigned char>& archive) {
        // Found before the swap: afterwards this process's own path lies in the old tree, which is gone.
        const auto bundle = updater::running_bundle();
        updater::install_bundle(archive, bundle, "velto");
        return bundle / "velto";
      },
      [app = c.app](const std::filesystem::path& program) {
        // The windows' places are kept for the new process, as on a normal exit.
        app->runtime().run_on_main_and_wait([app] {
          if (auto* state = app->plugin("window-state")) state->exiting(*app);
        });
        updater::restart_in_place(program, launch_arguments());
      },
  };
  updater::install_update(state, hooks);
  return nullptr;
}

// Screen capture and the selector window.
namespace {
screen::SelectorRequest screen_request(const SelectorRequest& r) { return {r.session_id, r.request_id}; }
}  // namespace

// Captures run here on a worker with their own X connection; the window facts come from the main thread.
Json capture_screen(Call& c) {
  if (!c.app) not_available(c);
  screen::x11::XcbDisplaySource source;
  return screen::capture_screen(window_query(*c.app, screen::kMainLabel), source);
}
Json capture_region(Call& c, const CaptureRegion& region) {
  if (!c.app) not_available(c);
  screen::x11::XcbDisplaySource source;
  return screen::capture_region({region.x, region.y, region.width, region.height},
                                window_query(*c.app, screen::kSelectorLabel), source);
}
// On the blocking pool for the whole session; the window hiding and showing waits for the main thread.
Json capture_scrolling(Call& c, const CaptureRegion& region) {
  if (!c.app) not_available(c);
  shell::App* app = c.app;
  screen::x11::XcbScrollPlatform platform(
      [app] { return hide_windows_for_capture(*app); },
      [app](std::vector<screen::HiddenWindow>& hidden) { return restore_windows_after_capture(*app, hidden); });
  return screen::capture_scrolling({region.x, region.y, region.width, region.height},
                                   window_query(*app, screen::kSelectorLabel), platform);
}
Json open_region_selector(Call& c) {
  if (!c.app) not_available(c);
  shell::App& app = *c.app;
  prepare_selector_backdrop(app);
  run_on_main_thread(app, [&app] {
    AppSelectorShell shell(app);
    screen::open_region_selector(shell);
  });
  return nullptr;
}
// Sync commands: already on the main thread, so the window work runs here and never waits for itself.
Json reveal_region_selector(Call& c, bool keyboard) {
  if (!c.app) not_available(c);
  AppSelectorShell shell(*c.app);
  screen::reveal_region_selector(shell, keyboard);
  return nullptr;
}
Json begin_region_request(Call& c, const SelectorRequest& request) {
  if (!c.app) not_available(c);
  bool selector_exists = c.app->get_window(screen::kSelectorLabel) != nullptr;
  screen::begin_region_request(state_of<SelectorRequests>(c), c.window_label, selector_exists,
                               screen_request(request));
  return nullptr;
}
Json check_region_request(Call& c, const SelectorRequest& request) {
  screen::check_region_request(state_of<SelectorRequests>(c), c.window_label, screen_request(request));
  return nullptr;
}
Json clear_region_request(Call& c, const SelectorRequest& request) {
  screen::clear_region_request(state_of<SelectorRequests>(c), c.window_label, screen_request(request));
  return nullptr;
}
Json region_selector_backdrop(Call& c) {
  return screen::selector_backdrop(state_of<SelectorBackdrop>(c), c.window_label);
}
Json current_region_request(Call& c) {
  return screen::current_region_request(state_of<SelectorRequests>(c), c.window_label);
}

// Sign-in.
Json google_sign_in(Call& c, const std::string& api_url, const std::string& attempt) {
  auto& attempts = state_of<GoogleAttempt>(c);
  signin::SignInOptions options;
  shell::App* app = c.app;
  options.show_main_window = [app] { show_main_window(*app); };
  return signin::google_sign_in(attempts, api_url, attempt, options);
}
Json google_sign_in_cancel(Call& c) { return signin::google_sign_in_cancel(state_of<GoogleAttempt>(c)); }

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
