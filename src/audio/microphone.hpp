// Platform-neutral rules of the microphone source: permission texts, device choice and the failure
// wording. The PulseAudio layer supplies the facts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

inline constexpr std::string_view kMicPrefix = "Microphone unavailable: ";

enum class MicPermission { not_determined, restricted, denied, authorized };

// The failure text for a permission state, or none when capture may go on.
std::optional<std::string> microphone_permission_text(MicPermission permission);
// "Microphone unavailable: " + e.
std::string microphone_failure_text(std::string e);

// One input device as the platform lists it.
struct InputDevice {
  std::string name;         // the id the web UI passes back as micDeviceId
  std::string description;  // the name shown to the user
  bool is_monitor = false;  // a monitor of an output: never offered as a microphone
};

// Which device to record from: the first non-monitor whose name equals `wanted` byte for byte, or the
// default when `wanted` is absent. Returns the index into `devices`, or the failure text (without the
// prefix).
struct DeviceChoice {
  std::optional<std::size_t> index;
  std::string error;
};
DeviceChoice choose_input_device(const std::vector<InputDevice>& devices, const std::optional<std::string>& wanted,
                                 const std::optional<std::string>& default_name);

}  // namespace audio
