/*
 * Asks GIO to open a URL with the default handler and turns a failure into text, with a fallback
 * message when GIO gives none.
 */
#include <gio/gio.h>

#include "signin/attempt.hpp"

namespace signin {

std::optional<std::string> open_in_default_browser(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  std::string description = error && error->message ? error->message : "no application handles web links";
  g_clear_error(&error);
  return description;
}

}  // namespace signin
