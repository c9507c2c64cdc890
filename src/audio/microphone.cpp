#include "audio/microphone.hpp"

namespace audio {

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

// The hints a macOS build adds about where the app runs from concern its microphone permission, which
// this platform does not have: the text is the prefix and e.
std::string microphone_failure_text(std::string e) { return std::string(kMicPrefix) + e; }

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
