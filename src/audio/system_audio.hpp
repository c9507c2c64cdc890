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
// The error event when a followed application quits mid-session: it names the app audio, so the page
// tells the user to open the app again rather than to check a device.
inline constexpr const char* kAppQuitText =
    "Lost the app audio: that app isn't running any more, so Velto can't hear it.";
inline constexpr const char* kNoOutputText = "The sound server reported no output to capture audio from.";
inline constexpr const char* kNotListeningText = "The sound server did not start listening in time.";

// One playback stream as the sound server lists it; the process fields are what the client declared.
struct PlaybackStream {
  uint32_t index = 0;
  uint32_t sink = 0;
  std::optional<uint32_t> pid;
  std::string binary;
  std::string name;
  bool corked = false;
};

// One client connection of the sound server, with what it declared of its process.
struct SoundClient {
  std::optional<uint32_t> pid;
  std::string binary;
  std::string name;
};

// An application: the process id its client declares and its executable's name. Sandboxed clients
// declare ids of their own namespace (often 2), so the id alone can name several applications and
// need not be a process on this host. An empty binary matches any executable of that id.
struct AppId {
  uint32_t pid = 0;
  std::string binary;
  bool operator==(const AppId&) const = default;
  bool owns(const std::optional<uint32_t>& declared_pid, const std::string& declared_binary) const {
    return declared_pid && *declared_pid == pid && (binary.empty() || declared_binary == binary);
  }
};

// The executable name of a running process on this host (from /proc), or none when it is not running.
using ProcessBinary = std::function<std::optional<std::string>(uint32_t pid)>;

// Whether the name read for a process is the declared binary. A name read from the kernel's short
// command name is cut to 15 bytes.
bool same_binary(const std::string& process_name, const std::string& declared);

// The executable name of this host's process that runs `app`: the one with its id, when it runs the
// application's binary (any, for an empty binary). None when no such process runs here.
std::optional<std::string> host_process(const AppId& app, const ProcessBinary& process_binary);

// An application runs while the process with its id runs its executable or, where the id means
// nothing here (a sandbox's), while one of its clients stays connected to the sound server.
bool app_running(const AppId& app, const std::vector<SoundClient>& clients, const ProcessBinary& process_binary);

struct SystemTarget {
  bool all = true;
  AppId app;  // one application
  std::string label;
};
struct TargetChoice {
  std::optional<SystemTarget> target;
  std::string error;
};
// All system audio without a process id. Else the running application with that id (and that binary,
// when `process_exe` is given), whether or not it plays now; else, for a non-empty `process_exe`, the
// first application of that binary with a stream or a client; else the not-running text.
TargetChoice resolve_system_target(const SystemAudioArgs& args, const std::vector<PlaybackStream>& streams,
                                   const std::vector<SoundClient>& clients, const ProcessBinary& process_binary);

// One entry of list_audio_apps.
struct ListedApp {
  AppId id;
  std::string name;
  bool active = false;
};
// The applications of list_audio_apps: one per application with a playback stream, and each of
// `earlier` (the last listing) that has none now but still runs, as not active; playing ones first,
// then by lower-cased name. `is_own` marks the program's own processes.
std::vector<ListedApp> list_apps(const std::vector<PlaybackStream>& streams, const std::vector<ListedApp>& earlier,
                                 const std::function<bool(uint32_t)>& is_own,
                                 const std::function<bool(const AppId&)>& running);
// {pid, exe, name, active} for each entry.
shell::Json audio_apps_json(const std::vector<ListedApp>& apps);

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
  // Frames of the timeline so far: sent, and pending up to the furthest stream.
  uint64_t position() const { return sent_ + left_.size(); }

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
