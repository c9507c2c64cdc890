// The audio app commands as plain functions for the dispatcher. Each throws shell::CommandError with
// the text the page's promise rejects with.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/capture_session.hpp"
#include "shell/command.hpp"

namespace audio {

// start_capture on the platform's sources (PulseAudio). Blocks until the session runs or fails: run
// it on the blocking pool. The result's json_text() keeps the keys in their documented order.
CaptureStartResult start_capture(ManagedCaptureState& state, StartCaptureArgs args);

// list_audio_devices: the microphones (blocking: run on the blocking pool).
shell::Json list_audio_devices();
// list_output_devices: the one "All system audio" entry.
shell::Json list_output_devices();
// list_audio_apps: the applications with a playback stream, and those that had one and still run
// (blocking: run on the blocking pool).
shell::Json list_audio_apps();
// app_icon: a PNG data URL or null, never an error. GIO and gdk-pixbuf only: any thread will do.
shell::Json app_icon(uint32_t pid, const std::optional<std::string>& exe);

}  // namespace audio
