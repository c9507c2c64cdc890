/*
 * Answers page requests from the embedded files and gives HTML answers a Content-Security-Policy.
 * serve_asset walks a list of candidate files, takes the media type from the one that answered,
 * and for HTML draws two nonces for complete_csp. That function parses the configured policy into
 * directives, extends the script and style ones, and joins them back into one header value.
 */
#include "shell/assets.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace shell {

std::string random_nonce() {
  // sodium_init returns 1 when the library is already initialised, so repeated calls pass; a
  // negative result means failure.
  if (sodium_init() < 0) throw std::runtime_error("no secure random source");
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string hex(bytes.size() * 2, '0');
  // Writes 32 digits for 16 bytes plus a NUL, which lands on the string's own terminator; hence
  // the extra one in the size.
  sodium_bin2hex(hex.data(), hex.size() + 1, bytes.data(), bytes.size());
  return hex;
}

std::string_view mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view ext, mime;
  };
  static constexpr std::array<Entry, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".txt", "text/plain"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // The dot must follow the last slash: /v1.2/readme has no extension and gets the default type.
  // Matching is case-sensitive.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto ext = path.substr(dot);
    for (const auto& t : kTypes)
      if (t.ext == ext) return t.mime;
  }
  return "application/octet-stream";
}

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

std::vector<Directive> parse_csp(std::string_view text) {
  std::vector<Directive> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    auto end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(pos, end - pos);
    Directive d;
    size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && part[i] == ' ') ++i;
      size_t j = i;
      while (j < part.size() && part[j] != ' ') ++j;
      if (j > i) {
        if (d.name.empty())
          d.name = std::string(part.substr(i, j - i));
        else
          d.sources.emplace_back(part.substr(i, j - i));
      }
      i = j;
    }
    if (!d.name.empty()) out.push_back(std::move(d));
    pos = end + 1;
  }
  return out;
}

// A directive created here starts with 'self', so adding a nonce does not shut out the page's own
// origin. push_back may reallocate, so a reference from an earlier call must not be used after a
// later one.
Directive& directive(std::vector<Directive>& all, std::string_view name) {
  for (auto& d : all)
    if (d.name == name) return d;
  all.push_back({std::string(name), {"'self'"}});
  return all.back();
}

}  // namespace

std::string complete_csp(std::string_view configured, std::span<const std::string_view> script_digests,
                         std::span<const std::string_view> inline_digests, std::string_view script_nonce,
                         std::string_view style_nonce) {
  auto all = parse_csp(configured);
  auto& script = directive(all, "script-src");
  for (auto d : script_digests) script.sources.emplace_back(d);
  for (auto d : inline_digests) script.sources.emplace_back(d);
  script.sources.push_back("'nonce-" + std::string(script_nonce) + "'");
  directive(all, "style-src").sources.push_back("'nonce-" + std::string(style_nonce) + "'");

  // With "img-src *" configured, no digests and nonces a and b, the result is: img-src *;
  // script-src 'self' 'nonce-a'; style-src 'self' 'nonce-b'
  std::string out;
  for (const auto& d : all) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += ' ' + s;
  }
  return out;
}

AssetResponse serve_asset(const Assets& assets, std::string_view configured_csp, std::string_view request_path,
                          const NonceSource& nonce) {
  std::string path(request_path);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  const std::string base = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  // For "docs/" these are /docs/, /docs.html, /docs/index.html and /index.html.
  const std::string candidates[] = {path, base + ".html", base + "/index.html", "/index.html"};

  AssetResponse res;
  for (const auto& candidate : candidates) {
    if (auto body = assets.get(candidate)) {
      res.path = candidate;
      res.body = std::move(*body);
      break;
    }
  }
  // Reached when even /index.html is absent or cannot be decompressed; otherwise an unknown path
  // gets that page with status 200.
  if (res.path.empty()) {
    res.status = 404;
    res.mime_type = "text/plain";
    return res;
  }
  res.mime_type = std::string(mime_type_for(res.path));
  if (res.mime_type == "text/html") {
    const auto script_nonce = nonce();
    const auto style_nonce = nonce();
    // Inline digests are looked up by the file that answered, not the requested path, so a
    // fallback page gets its own.
    res.headers.emplace_back("Content-Security-Policy",
                             complete_csp(configured_csp, assets.script_digests, assets.inline_digests_for(res.path),
                                          script_nonce, style_nonce));
  }
  return res;
}

}  // namespace shell
