// The system-audio source on PulseAudio: all system audio is the default output's monitor; one
// application is every playback stream of its process, present and future, each heard through a
// monitor stream of its own. Also the playback-stream list behind list_audio_apps.
#pragma once

#include <memory>
#include <vector>

#include "audio/capture_session.hpp"
#include "audio/pulse/connection.hpp"
#include "audio/system_audio.hpp"

namespace audio::pulse {

// Every playback stream (sink input) of the server, in its order (8 s bound).
Answer<std::vector<PlaybackStream>> playback_streams(Connection& conn);

// Starts channel 1 on `conn`, sends the "active" status and hands the streams to the keeper thread
// `velto-sck-audio`; or gives the failure text.
SourceResult<SystemAudioKeeper> start_system_audio(const std::shared_ptr<Connection>& conn, const SystemAudioArgs& args,
                                                   const EventSink& sink, const StopFlag& stop);

// Whether `pid` is this program or one of its descendants (its web processes play its sound).
bool in_own_process_tree(uint32_t pid);

// list_audio_apps on a connection of its own; fails with the library's text.
Answer<shell::Json> list_audio_apps();

}  // namespace audio::pulse
