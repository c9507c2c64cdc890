// The entries of the microphone and system-audio pickers (AudioDevice).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/microphone.hpp"
#include "shell/command.hpp"

namespace audio {

// One entry per input that is not a monitor, in the server's order: {id, name, isDefault, isCommunications}.
shell::Json audio_devices_json(const std::vector<InputDevice>& devices, const std::optional<std::string>& default_name);
// Always the one "All system audio" entry.
shell::Json output_devices_json();

}  // namespace audio
