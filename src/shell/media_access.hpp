// Which pages the webviews let use the camera and microphone: only the app's own, served from its
// scheme. Kept free of GTK so the rule is tested on its own.
#pragma once

#include <string_view>

namespace shell {

// The page's address is on the app's origin ("velto://localhost/…"), not merely on its scheme.
inline bool is_app_page(std::string_view uri) {
  constexpr std::string_view origin = "velto://localhost";
  if (!uri.starts_with(origin)) return false;
  uri.remove_prefix(origin.size());
  return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

// A request for devices (camera, microphone) from the page at `page_uri`. Screen capture is never
// granted: the program takes its own screen pictures natively.
inline bool grants_user_media(std::string_view page_uri, bool audio, bool video, bool display) {
  return is_app_page(page_uri) && !display && (audio || video);
}

}  // namespace shell
