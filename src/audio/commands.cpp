/*
 * Adapts the PulseAudio functions and the icon lookup to the JSON results the commands return: a
 * failed listing becomes a shell::CommandError, while a missing icon becomes null.
 */
#include "audio/commands.hpp"

#include "audio/app_icon.hpp"
#include "audio/devices.hpp"
#include "audio/pulse/pulse_sources.hpp"
#include "audio/pulse/system_audio.hpp"

namespace audio {

CaptureStartResult start_capture(ManagedCaptureState& state, StartCaptureArgs args) {
  // Created by the first call, safely even if two threads arrive together, and shared by every
  // later capture.
  static const std::shared_ptr<CaptureSources> sources = pulse::make_pulse_sources();
  return start_capture(state, std::move(args), sources);
}

shell::Json list_audio_devices() {
  auto inputs = pulse::list_inputs();
  if (!inputs.value) throw shell::CommandError(inputs.error);
  return audio_devices_json(inputs.value->devices, inputs.value->default_name);
}

shell::Json list_output_devices() { return output_devices_json(); }

shell::Json list_audio_apps() {
  auto apps = pulse::list_audio_apps();
  if (!apps.value) throw shell::CommandError(apps.error);
  return std::move(*apps.value);
}

shell::Json app_icon(uint32_t pid, const std::optional<std::string>& exe) {
  // The 64-bit id and plain string select the lookup overload instead of this function. An absent
  // exe becomes empty, which switches off the executable check.
  auto url = audio::app_icon(uint64_t{pid}, exe.value_or(""));
  return url ? shell::Json(std::move(*url)) : shell::Json(nullptr);
}

}  // namespace audio
