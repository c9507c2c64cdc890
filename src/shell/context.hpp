// The application context the shell is built from: configuration, package information, default icon,
// capability grant and embedded web files. A program supplies one, generated at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct WindowConfig {
  std::string_view label;
  std::string_view url;  // an embedded page
  std::string_view title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height;
  bool center = false;
  bool transparent = false;
  bool always_on_top = false;
  bool hidden_title = false;
  std::string_view title_bar_style = "visible";
  double traffic_light_x = 0, traffic_light_y = 0;
  std::vector<std::string_view> effects;
  bool drag_drop = true;
  // The shell's defaults for everything the configuration does not set.
  bool resizable = true, maximizable = true, minimizable = true, closable = true, focus = true,
       focusable = true, visible = true, decorations = true, shadow = true;
  bool fullscreen = false, maximized = false, skip_taskbar = false, content_protected = false;
};

struct UpdaterConfig {
  std::vector<std::string_view> endpoints;
  std::string_view pubkey;  // standard Base64 of a minisign public key file
  bool signed_version_required = true;
  std::string_view windows_install_mode;
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::vector<WindowConfig> windows;
  std::string_view csp;  // the configured policy; the scheme completes it per page
  std::string_view frontend_dist;
  std::string_view dev_url;
  std::vector<std::string_view> bundle_icons;
  std::string_view minimum_system_version;
  UpdaterConfig updater;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
};

struct PackageInfo {
  std::string_view name;
  SemVer version;
  std::string_view version_text;
  std::string_view description;
  std::string_view package_name;
};

struct Icon {
  int width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // 8-bit RGBA rows
};

// One shell command ("plugin:<plugin>|<command>") and the window labels that may call it.
struct GrantEntry {
  std::string_view command;
  std::span<const std::string_view> windows;
};

struct Capabilities {
  std::span<const GrantEntry> entries;  // sorted by command
  std::span<const std::string_view> opener_allow;  // "*" matches any text
  std::span<const std::string_view> opener_deny;

  const GrantEntry* find(std::string_view command) const;
  bool allows(std::string_view command, std::string_view window_label) const;
  bool opener_allows(std::string_view url) const;
};

struct EmbeddedFile {
  std::string_view path;  // begins with "/"
  std::span<const std::uint8_t> brotli;  // one complete Brotli stream
};

struct PageDigests {
  std::string_view page;
  std::span<const std::string_view> digests;
};

struct Assets {
  std::span<const EmbeddedFile> files;  // sorted by path
  std::span<const std::string_view> script_digests;  // sorted, "'sha256-…'"
  std::span<const PageDigests> inline_digests;  // sorted by page

  const EmbeddedFile* find(std::string_view path) const;
  // Decodes the file anew on every call; nothing is cached.
  std::optional<std::string> get(std::string_view path) const;
  std::span<const std::string_view> inline_digests_for(std::string_view page) const;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  Icon default_icon;
  Capabilities capabilities;
  Assets assets;
};

// Matches a pattern in which "*" stands for any text (possibly empty).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell
