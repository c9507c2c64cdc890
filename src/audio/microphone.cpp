#include "audio/microphone.hpp"

#include <unistd.h>

#include <climits>

namespace audio {

namespace {

constexpr std::string_view kTranslocationHint =
    "Velto is running from a temporary copy that macOS makes for an app opened straight from a download, and "
    "that copy sits somewhere new every launch, so macOS cannot remember the microphone permission and asks "
    "again each time. Quit Velto, drag it into your Applications folder, and open it from there.";
constexpr std::string_view kDiskImageHint =
    "Velto is running from the disk image it was downloaded in rather than from your Applications folder, so "
    "macOS does not keep its microphone permission between launches. Quit Velto, drag it into Applications, "
    "and open it from there.";

}  // namespace

std::optional<std::string> microphone_permission_text(MicPermission permission) {
  switch (permission) {
    case MicPermission::restricted:
      return "This Mac blocks microphone access for Velto, which a profile or Screen Time restriction controls "
             "rather than Velto.";
    case MicPermission::denied:
      return "Microphone access is off for Velto. Switch it on in System Settings \u203a Privacy & Security "
             "\u203a Microphone, then start the session again.";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> executable_path_hint(std::optional<std::string_view> exe_path) {
  if (!exe_path) return std::nullopt;
  if (exe_path->find("/AppTranslocation/") != std::string_view::npos) return std::string(kTranslocationHint);
  if (exe_path->size() >= 9 && exe_path->starts_with("/Volumes/")) return std::string(kDiskImageHint);
  return std::nullopt;
}

std::string microphone_failure_text(std::string e, std::optional<std::string_view> exe_path) {
  if (auto hint = executable_path_hint(exe_path); hint && e.find(*hint) == std::string::npos) {
    e += ' ';
    e += *hint;
  }
  return std::string(kMicPrefix) + e;
}

std::optional<std::string> current_executable_path() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

DeviceChoice choose_input_device(const std::vector<InputDevice>& devices, const std::optional<std::string>& wanted,
                                 const std::optional<std::string>& default_name) {
  if (!wanted) {
    // A default that is a monitor (or absent from the list) is no microphone.
    if (default_name && !default_name->empty()) {
      for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i].is_monitor && devices[i].name == *default_name) return {i, {}};
      }
    }
    return {std::nullopt, "no default microphone"};
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!devices[i].is_monitor && devices[i].name == *wanted) return {i, {}};
  }
  return {std::nullopt, "device \"" + *wanted + "\" not found"};
}

}  // namespace audio
