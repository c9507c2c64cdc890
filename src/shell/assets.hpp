// Serving the embedded web files: path fallbacks, media types and the per-response policy.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/context.hpp"

namespace shell {

struct AssetResponse {
  int status = 200;
  std::string path;  // the embedded file that answered
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Makes one fresh nonce value (letters and digits only) per call.
using NonceSource = std::function<std::string()>;

// A nonce from the system's secure random source.
std::string random_nonce();

std::string_view mime_type_for(std::string_view path);

// The configured policy completed for one page: the script directive (created when absent) gains the
// script digests, the page's inline digests and a nonce; the style directive gains a second nonce.
std::string complete_csp(std::string_view configured, std::span<const std::string_view> script_digests,
                         std::span<const std::string_view> inline_digests, std::string_view script_nonce,
                         std::string_view style_nonce);

// Answers a request path: the path, path + ".html", path + "/index.html", then "index.html".
// HTML answers carry the completed policy as a Content-Security-Policy header.
AssetResponse serve_asset(const Assets& assets, std::string_view configured_csp, std::string_view request_path,
                          const NonceSource& nonce = random_nonce);

}  // namespace shell
