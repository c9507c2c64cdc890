#include "audio/commands.hpp"

#include "audio/devices.hpp"
#include "audio/pulse/pulse_sources.hpp"

namespace audio {

CaptureStartResult start_capture(ManagedCaptureState& state, StartCaptureArgs args) {
  static const std::shared_ptr<CaptureSources> sources = pulse::make_pulse_sources();
  return start_capture(state, std::move(args), sources);
}

shell::Json list_audio_devices() {
  auto inputs = pulse::list_inputs();
  if (!inputs.value) throw shell::CommandError(inputs.error);
  return audio_devices_json(inputs.value->devices, inputs.value->default_name);
}

shell::Json list_output_devices() { return output_devices_json(); }

}  // namespace audio
