// app_icon: a running process's application icon as a PNG data URL. The desktop entry comes from GIO,
// the icon file from the icon theme directories (looked up here, without GTK), the picture from
// gdk-pixbuf; all of it is safe off the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace audio {

inline constexpr int kAppIconSize = 64;

// A running process's executable: the target of /proc/<pid>/exe, or else its short command name.
struct Executable {
  std::string path;  // empty when exe cannot be read (another user's process)
  std::string name;
};
// None for a process that has ended (or is only a zombie). Nothing else of the process is read.
std::optional<Executable> process_executable(uint64_t pid);

// "data:image/png;base64,…" of at most kAppIconSize pixels a side, or none on any problem (a pid of
// 2^31 or more, an ended process, no desktop entry, no icon, an unreadable picture). With a non-empty
// `exe`, also none when the process with that id runs another executable: a sandboxed client's id is
// no process of this host.
std::optional<std::string> app_icon(uint64_t pid, const std::string& exe = {});

}  // namespace audio
