// Platform-neutral rules of the system-audio source and the application list: which playback streams
// a capture follows, the texts, the application entries, and the mixer that turns several playback
// streams of one application into the one planar input of channel 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/capture_session.hpp"
#include "audio/conditioning.hpp"
#include "shell/command.hpp"

namespace audio {

inline constexpr uint8_t kSystemChannel = 1;
inline constexpr uint32_t kSystemRate = 48000;
inline constexpr const char* kAllAudioLabel = "System audio";
inline constexpr const char* kAppNotRunningText =
    "That app isn't running any more, so Velto can't hear it. Pick another app, or let Velto listen to all "
    "system audio.";
// The chosen application still runs but has no playback stream at the moment.
inline constexpr const char* kAppSilentText =
    "That app is still open but isn't playing any sound right now, so Velto can't hear it. Join the call "
    "or play something in it, then try again, or let Velto listen to all system audio.";
inline constexpr const char* kNoOutputText = "The sound server reported no output to capture audio from.";
inline constexpr const char* kNotListeningText = "The sound server did not start listening in time.";
// A followed application without a playback stream for this long counts as lost.
inline constexpr int kAppGraceMs = 3000;

// One playback stream as the sound server lists it; the process fields are what the client declared.
struct PlaybackStream {
  uint32_t index = 0;
  uint32_t sink = 0;
  std::optional<uint32_t> pid;
  std::string binary;
  std::string name;
  bool corked = false;
};

struct SystemTarget {
  bool all = true;
  uint32_t pid = 0;  // one application: its process
  std::string label;
};
struct TargetChoice {
  std::optional<SystemTarget> target;
  std::string error;
};
// All system audio without a process id; else the streams of that process, or else of the first
// stream whose binary equals a non-empty `process_exe`; else the not-running text, or the silent text
// when `process_running` says the process is still there.
TargetChoice resolve_system_target(const SystemAudioArgs& args, const std::vector<PlaybackStream>& streams,
                                   const std::function<bool(uint32_t)>& process_running);
// The text for a chosen application without a playback stream.
const char* app_without_stream_text(uint32_t pid, const std::function<bool(uint32_t)>& process_running);

// The entries of list_audio_apps: one per process with a playback stream, {pid, exe, name, active},
// playing ones first, then by lower-cased name; `is_own` marks the program's own processes.
shell::Json audio_apps_json(const std::vector<PlaybackStream>& streams, const std::function<bool(uint32_t)>& is_own);

// Mixes interleaved stereo streams into one timeline and feeds it, de-interleaved, to the planar path
// of a Resampler. Each stream writes at its own position; the timeline is sent up to the furthest
// stream less `hold` frames (while more than one stream plays) so the others can still add theirs.
// A stream that falls behind what was sent rejoins at the send position.
class StreamMixer {
 public:
  StreamMixer(Resampler& out, std::size_t hold_frames);
  int add_stream();
  void remove_stream(int slot);
  std::size_t streams() const { return writes_.size(); }
  // `frames` stereo frames (2 floats each) from stream `slot`.
  void push(int slot, const float* interleaved, std::size_t frames);
  // Sends what is pending and then `frames` of silence: for a stretch in which no stream delivered.
  void pad_silence(std::size_t frames);

 private:
  struct Write {
    int slot;
    uint64_t pos;
  };
  void flush();

  Resampler& out_;
  std::size_t hold_;
  std::vector<float> left_, right_;  // frames from sent_ onwards
  uint64_t sent_ = 0;
  std::vector<Write> writes_;
  int next_slot_ = 0;
};

}  // namespace audio
