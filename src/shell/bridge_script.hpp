// The page-side shell API, injected at document start into every page of every window.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The message handler the bridge posts to.
inline constexpr const char* kBridgeHandler = "velto";

std::string bridge_script(std::string_view invoke_key, std::string_view window_label, std::string_view webview_label);

}  // namespace shell
