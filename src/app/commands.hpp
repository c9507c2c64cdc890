// The body of each app command: one function per command, given the call and its read arguments.
// A command whose owner module is not in the build yet answers "{command} is not available in this
// build yet"; wiring a module in means replacing that one line with the module's call.
#pragma once

#include "app/dispatch.hpp"

namespace velto::commands {

using shell::ChannelPtr;
using shell::Json;

Json app_icon(Call&, std::uint32_t pid, const std::optional<std::string>& exe);
Json quit_app(Call&);
Json save_token(Call&, const std::string& token);
Json load_token(Call&);
Json clear_token(Call&);
Json stop_capture(Call&, std::optional<std::uint64_t> capture_id);
Json check_update(Call&, const std::string& api_url);
Json start_capture(Call&, StartCaptureArgs&& args);
Json capture_screen(Call&);
Json capture_region(Call&, const CaptureRegion& region);
Json google_sign_in(Call&, const std::string& api_url, const std::string& attempt);
Json install_update(Call&);
Json list_audio_apps(Call&);
Json download_update(Call&, ChannelPtr on_event);
Json capture_scrolling(Call&, const CaptureRegion& region);
Json set_window_privacy(Call&, const SetWindowPrivacyArgs& args);
Json list_audio_devices(Call&);
Json list_output_devices(Call&);
Json open_region_selector(Call&);
Json begin_region_request(Call&, const SelectorRequest& request);
Json check_region_request(Call&, const SelectorRequest& request);
Json clear_region_request(Call&, const SelectorRequest& request);
Json window_privacy_status(Call&);
Json google_sign_in_cancel(Call&);
Json current_region_request(Call&);
Json region_selector_backdrop(Call&);
Json reveal_region_selector(Call&, bool keyboard);

}  // namespace velto::commands
