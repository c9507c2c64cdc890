// The life of a capture session: the managed CaptureState, the start protocol that turns one
// start_capture call into a running session thread (`velto-audio`), and stop_capture.
//
// What a session captures comes from CaptureSources (the microphone and system audio); the real ones
// are on PulseAudio, tests use fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "audio/conditioning.hpp"
#include "shell/command.hpp"
#include "shell/managed.hpp"

namespace audio {

class StopChannel;

// The sending end of a session's stop channel. Move-only; releasing it is itself a stop.
class StopSender {
 public:
  StopSender() = default;
  explicit StopSender(std::shared_ptr<StopChannel> ch) : ch_(std::move(ch)) {}
  StopSender(StopSender&& o) noexcept = default;
  StopSender& operator=(StopSender&& o) noexcept;
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender() { release(); }
  void send();
  void release();

 private:
  std::shared_ptr<StopChannel> ch_;
};

struct CaptureState {
  struct Starting {};
  struct Running {
    StopSender stop;
  };
  std::variant<std::monostate, Starting, Running> capture_slot;
  uint64_t capture_id = 0;  // meaningful only while the slot is not empty
  bool update_installing = false;
};

using ManagedCaptureState = shell::Managed<CaptureState>;

struct CaptureStartResult {
  bool mic = false;
  bool system = false;
  std::optional<std::string> micError;
  std::optional<std::string> systemError;

  // {"mic":…,"system":…,"micError":…,"systemError":…} with the keys in this order.
  std::string json_text() const;
  shell::Json json() const;
};

struct SystemAudioArgs {
  std::optional<uint32_t> process_id;
  std::optional<std::string> process_exe;
  std::optional<std::string> device;  // accepted, never read
};

struct StartCaptureArgs {
  uint64_t capture_id = 0;
  std::optional<std::string> mic_device_id;
  bool system_audio = false;
  SystemAudioArgs system;
  EventSink on_event;
};

// A built microphone stream. Destroying it stops the stream and ends its callbacks.
class MicStream {
 public:
  virtual ~MicStream() = default;
  // Starts delivering samples; a failure gives the audio library's text.
  virtual std::optional<std::string> start() = 0;
};

// The keeper of a started system-audio stream: it stops and releases the stream once the session's
// stop flag is set; join() waits for that.
class SystemAudioKeeper {
 public:
  virtual ~SystemAudioKeeper() = default;
  virtual void join() = 0;
};

template <class T>
struct SourceResult {
  std::unique_ptr<T> value;  // null on failure
  std::string error;
};

class CaptureSources {
 public:
  virtual ~CaptureSources() = default;
  // Platform state both sources of one session share (one server connection); held by the session
  // until its teardown ends.
  virtual std::shared_ptr<void> open_session() { return nullptr; }
  // A built, not yet started microphone stream, or a failure text worded for the user.
  virtual SourceResult<MicStream> open_microphone(const std::optional<std::string>& mic_device_id,
                                                  const EventSink& sink, const std::shared_ptr<void>& session) = 0;
  // A started system-audio stream held by its keeper, or a failure text. Sends the "active" status.
  virtual SourceResult<SystemAudioKeeper> start_system_audio(const SystemAudioArgs& args, const EventSink& sink,
                                                             const StopFlag& stop,
                                                             const std::shared_ptr<void>& session) = 0;
};

inline constexpr const char* kUpdateInstallingText = "Velto is restarting to finish an update.";
inline constexpr const char* kStoppedBeforeStartText = "Audio capture was stopped before it started.";
inline constexpr const char* kThreadExitedText = "audio thread exited unexpectedly";

// Starts a session and blocks until it runs or fails (run it on the blocking pool). Throws
// shell::CommandError with the failure text.
CaptureStartResult start_capture(ManagedCaptureState& state, StartCaptureArgs args,
                                 std::shared_ptr<CaptureSources> sources);
// Never blocks: it only sends a stop. With an id, only the session with that id is stopped.
void stop_capture(ManagedCaptureState& state, std::optional<uint64_t> capture_id);
void stop_active_capture(ManagedCaptureState& state, std::optional<uint64_t> capture_id);

// For the quit confirmation: whether a session exists (starting or running).
bool capture_in_progress(ManagedCaptureState& state);
// For the update installer: false (refused) unless no session exists; otherwise marks the state as
// installing, so no session may start until clear_update_installing.
bool try_set_update_installing(ManagedCaptureState& state);
void clear_update_installing(ManagedCaptureState& state);

}  // namespace audio
