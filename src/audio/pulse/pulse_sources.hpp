// The capture sources on PulseAudio: the microphone (a record stream on an input source) and system
// audio (pulse/system_audio.hpp). One connection serves both sources of a session.
#pragma once

#include <memory>

#include "audio/capture_session.hpp"
#include "audio/microphone.hpp"
#include "audio/pulse/connection.hpp"

namespace audio::pulse {

std::shared_ptr<CaptureSources> make_pulse_sources();

// Every input source of the server (monitors marked), and the default source's name when there is one.
struct InputList {
  std::vector<InputDevice> devices;
  std::optional<std::string> default_name;
};
// Fails with the library's text (or the no-answer text).
Answer<InputList> list_inputs();

}  // namespace audio::pulse
