// app_icon: a running process's application icon as a PNG data URL. The desktop entry comes from GIO,
// the icon file from the icon theme directories (looked up here, without GTK), the picture from
// gdk-pixbuf; all of it is safe off the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace audio {

inline constexpr int kAppIconSize = 64;

// "data:image/png;base64,…" of at most kAppIconSize pixels a side, or none on any problem (a pid of
// 2^31 or more, an ended process, no desktop entry, no icon, an unreadable picture).
std::optional<std::string> app_icon(uint64_t pid);

}  // namespace audio
