// The microphone and the device list on the private PulseAudio of the test services
// (scripts/with-services.sh: source "mic" described "FakeMic", fed by the sink "micsink").
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <numbers>

#include "audio/commands.hpp"
#include "tests/audio/collecting_channel.hpp"
#include "tests/audio/process_helpers.hpp"
#include "tests/audio/fake_sources.hpp"

// Handed to posix_spawnp so that a child such as paplay inherits PULSE_SERVER and plays on the
// private server.
extern char** environ;

namespace audio {
namespace {

using audio_test::CollectingChannel;
using audio_test::eventually;
using namespace std::chrono_literals;

using audio_test::run;
using audio_test::velto_threads;

// A child process run by id and ended by id.
class Child {
 public:
  // The arguments are taken by value because posix_spawnp wants pointers to mutable characters,
  // and the strings must outlive the call. The null pointer ends the list.
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    // Waiting after the signal reaps the child, so no zombie is left. A child that has ended but
    // was not reaped still holds its id, so the signal cannot reach a stranger.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // Waits (bounded) for the child to end by itself.
  bool finished(std::chrono::milliseconds limit) {
    // A child that never started also counts as finished, so tests check started() first.
    if (pid_ <= 0) return true;
    // With WNOHANG, waitpid returns 0 while the child runs and its id once it has ended, which
    // also reaps it.
    const bool done = eventually([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, limit);
    // The system may reuse a reaped id, so it is forgotten here and the destructor sends no
    // signal.
    if (done) pid_ = -1;
    return done;
  }

 private:
  pid_t pid_ = -1;
};

// Frames and errors of channel 0 are kept apart; whatever else arrives lands in other, which a
// microphone-only capture should leave empty.
struct Frames {
  std::vector<nlohmann::json> frames0, errors0, other;
};
// Every call parses the whole message list again. Tests rely on this: a frame count from an
// earlier call serves as the start index into a later result.
Frames sort_events(const CollectingChannel& ch) {
  Frames f;
  for (const auto& m : ch.messages()) {
    auto j = nlohmann::json::parse(m);
    if (j.at("kind") == "frame" && j.at("channel") == 0) f.frames0.push_back(j);
    else if (j.at("kind") == "error" && j.at("channel") == 0) f.errors0.push_back(j);
    else f.other.push_back(j);
  }
  return f;
}

// The level a 1 kHz sine of amplitude 0.5 has after a one-pole low-pass: amplitude times the
// filter's gain at that frequency, divided by the square root of 2 for the RMS. With alpha 1 the
// gain is 1 and the result is about 0.354. At 48 kHz, w is 2π/48, about 0.131 radians per sample.
double expected_sine_rms(double rate) {
  const double alpha = lowpass_alpha(static_cast<uint32_t>(rate));
  const double w = 2.0 * std::numbers::pi * 1000.0 / rate;
  return 0.5 * alpha / std::abs(1.0 - (1.0 - alpha) * std::exp(std::complex<double>(0.0, -w))) / std::sqrt(2.0);
}

// A scratch file in the test run's directory, named for this process.
std::string scratch_file(const std::string& stem) {
  const char* dir = std::getenv("VELTO_TEST_RUNTIME");
  return std::string(dir ? dir : "/tmp") + "/" + stem + "-" + std::to_string(getpid()) + ".wav";
}

// Eight seconds of a 1 kHz tone at half scale, as 32-bit float at 48 kHz.
std::string write_tone(const std::string& stem) {
  const std::string wav = scratch_file(stem);
  const std::string cmd = "sox -n -r 48000 -c 1 -e floating-point -b 32 " + wav + " synth 8 sine 1000 vol 0.5";
  // An empty path means sox failed or is not installed; callers assert on it before playing.
  return std::system(cmd.c_str()) == 0 ? wav : std::string();
}

// The tone is heard on the first channel at about its full level.
bool tone_heard(const CollectingChannel& ch) {
  // Looks at the newest frame alone. The unfiltered tone has an RMS near 0.354, so a frame only
  // half filled with it (about 0.25) stays under 0.3 and does not count yet.
  auto f = sort_events(ch).frames0;
  return !f.empty() && f.back().at("rms").get<double>() > 0.3;
}

// The median level of the first channel's frames from `from` on.
double median_level(const Frames& frames, std::size_t from) {
  // A median keeps a few frames with gaps from shifting the level. With an even count it takes the
  // upper of the two middle values, and with no frames it returns 0, which fails the level check.
  std::vector<double> levels;
  for (std::size_t i = from; i < frames.frames0.size(); ++i)
    levels.push_back(frames.frames0[i].at("rms").get<double>());
  std::sort(levels.begin(), levels.end());
  return levels.empty() ? 0.0 : levels[levels.size() / 2];
}

// Each test gets a new fixture and so its own capture state. Tests start a capture through start()
// and normally end it with expect_clean_stop(), while TearDown covers those that leave early.
class PulseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PULSE_SERVER") || !std::getenv("VELTO_TEST_PULSE_PID"))
      GTEST_SKIP() << "needs the private PulseAudio of scripts/with-services.sh";
  }
  void TearDown() override {
    // This also runs after a failed ASSERT has left the test body with a capture still going. No
    // id is passed, as the fixture does not remember which one was used.
    stop_capture(state, std::nullopt);
    // Leave the fake microphone as the services made it.
    if (run("pactl list short sources").find("\tmic\t") == std::string::npos) {
      // The tabs in the search match the whole name column, so a source such as mic_s24le is not
      // mistaken for mic. The module is missing after the unplug test.
      run("pactl load-module module-remap-source source_name=mic master=micsink.monitor "
          "source_properties=device.description=FakeMic >/dev/null");
      // Tests that pass no device id record from the default source, so the reloaded microphone
      // has to become the default again.
      run("pactl set-default-source mic");
    }
  }

  // Without a mic id the capture uses the default microphone. A microphone that cannot be opened
  // surfaces as a shell::CommandError, not as a result.
  CaptureStartResult start(uint64_t id, std::optional<std::string> mic, std::shared_ptr<CollectingChannel> ch) {
    StartCaptureArgs a;
    a.capture_id = id;
    a.mic_device_id = std::move(mic);
    a.on_event = std::move(ch);
    return start_capture(state, std::move(a));
  }

  // Checks that a stop leaves no capture thread, no recording stream and no late events. The event
  // count is taken 300 ms after the stop and compared again at the end, so anything arriving in
  // between fails the test.
  void expect_clean_stop(CollectingChannel& ch, uint64_t id) {
    stop_capture(state, id);
    std::this_thread::sleep_for(300ms);
    const std::size_t after = ch.size();
    // A joined thread leaves /proc a moment later; under load that moment can be long.
    EXPECT_TRUE(eventually([] { return velto_threads().empty(); }, 2s))
        << "left: " << (velto_threads().empty() ? "" : velto_threads().front());
    // The remap module's own source output stays; none of ours may.
    EXPECT_EQ(run("pactl list short source-outputs | grep -c protocol-native"), "0\n");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ch.size(), after) << "events after the stop";
  }

  ManagedCaptureState state;
};

TEST_F(PulseCapture, ListsTheFakeMicrophone) {
  // The server also offers micsink.monitor, which must not appear in the list.
  EXPECT_EQ(list_audio_devices().dump(),
            R"([{"id":"mic","name":"FakeMic","isDefault":true,"isCommunications":false}])");
  EXPECT_EQ(list_output_devices().size(), 1u);
  EXPECT_TRUE(eventually([] { return velto_threads().empty(); }, 2s));
}

TEST_F(PulseCapture, ToneGivesFramesAtTheExpectedLevel) {
  const std::string wav = write_tone("tone");
  ASSERT_FALSE(wav.empty());
  // The expected level depends on the sample rate through the low-pass, so the rate is read from
  // the server's own listing.
  const std::string source_line = run("pactl list short sources | grep -P '^\\d+\\tmic\\t'");
  const double rate = source_line.find("48000Hz") != std::string::npos ? 48000.0 : 44100.0;

  auto ch = std::make_shared<CollectingChannel>();
  const auto result = start(1, std::nullopt, ch);
  EXPECT_EQ(result.json_text(), R"({"mic":true,"system":false,"micError":null,"systemError":null})");
  Child play({"paplay", "--device=micsink", wav});
  ASSERT_TRUE(play.started());

  // Wait for the tone to arrive, then look at two seconds of it: about 20 frames a second (a loaded
  // machine makes the server's own clock uneven, hence the margin).
  ASSERT_TRUE(eventually([&] { return tone_heard(*ch); }, 5s));
  std::this_thread::sleep_for(200ms);
  // Frames before this index may hold the tone's onset. The 8 s file outlasts the longest path
  // through here: 5 s of waiting, 0.2 s to settle and 2 s of measuring.
  const std::size_t from = sort_events(*ch).frames0.size();
  std::this_thread::sleep_for(2s);
  const auto frames = sort_events(*ch);
  const std::size_t count = frames.frames0.size() - from;
  // Two seconds at 50 ms a frame make 40 frames, and the bounds allow 12 either way.
  EXPECT_GE(count, 28u);
  EXPECT_LE(count, 52u);
  EXPECT_TRUE(frames.errors0.empty());
  EXPECT_TRUE(frames.other.empty());
  // A frame holds 50 ms at 16 kHz: 800 samples of 2 bytes are 1600 bytes, which base64 turns into
  // 534 groups of 4 characters, 2136 in all.
  for (std::size_t i = from; i < frames.frames0.size(); ++i)
    EXPECT_EQ(frames.frames0[i].at("pcm").get<std::string>().size(), 2136u);
  EXPECT_NEAR(median_level(frames, from), expected_sine_rms(rate), 2e-3);

  expect_clean_stop(*ch, 1);
  std::filesystem::remove(wav);
}

// Microphones whose source is not 16-bit: 32-bit float is read as it is, any other format (24-bit here)
// the server converts to float. Either way the tone arrives at its level.
TEST_F(PulseCapture, FloatAndConvertedMicrophonesGiveTheToneLevel) {
  const std::string wav = write_tone("ftone");
  ASSERT_FALSE(wav.empty());
  for (const std::string format : {"float32le", "s24le"}) {
    SCOPED_TRACE(format);
    const std::string feed = "feed_" + format, mic = "mic_" + format;
    // pactl prints the new module's index, or nothing on standard output if loading failed.
    const std::string sink_module =
        run("pactl load-module module-null-sink sink_name=" + feed + " format=" + format + " rate=48000 channels=1");
    const std::string mic_module = run("pactl load-module module-remap-source source_name=" + mic + " master=" + feed +
                                       ".monitor format=" + format + " rate=48000 channels=1");
    // Unloads on every way out of the loop body, including a failed ASSERT. The microphone goes
    // first because it is built on the feed's monitor.
    struct Unload {
      std::string a, b;
      ~Unload() {
        if (!b.empty()) run("pactl unload-module " + b);
        if (!a.empty()) run("pactl unload-module " + a);
      }
    } unload{sink_module, mic_module};
    ASSERT_FALSE(sink_module.empty());
    ASSERT_FALSE(mic_module.empty());
    // Makes sure the source really runs in the format under test; otherwise the level check would
    // say nothing about that format.
    ASSERT_NE(run("pactl list short sources | grep -P '^\\d+\\t" + mic + "\\t'").find(format), std::string::npos)
        << run("pactl list short sources");

    auto ch = std::make_shared<CollectingChannel>();
    const auto result = start(11, mic, ch);
    ASSERT_TRUE(result.mic) << result.json_text();
    Child play({"paplay", "--device=" + feed, wav});
    ASSERT_TRUE(play.started());
    ASSERT_TRUE(eventually([&] { return tone_heard(*ch); }, 5s));
    std::this_thread::sleep_for(200ms);
    const std::size_t from = sort_events(*ch).frames0.size();
    std::this_thread::sleep_for(1s);
    const auto frames = sort_events(*ch);
    // One second gives about 20 frames; at least six are required so that the median means
    // something.
    ASSERT_GT(frames.frames0.size(), from + 5);
    EXPECT_TRUE(frames.errors0.empty());
    EXPECT_NEAR(median_level(frames, from), expected_sine_rms(48000.0), 2e-3);
    expect_clean_stop(*ch, 11);
  }
  std::filesystem::remove(wav);
}

TEST_F(PulseCapture, SpeechIsHeardAndSilenceIsQuiet) {
  const std::string wav = scratch_file("speech");
  ASSERT_EQ(std::system(("espeak-ng -w " + wav + " 'Tell me about a time you solved a hard problem.'").c_str()), 0);
  auto ch = std::make_shared<CollectingChannel>();
  start(6, std::nullopt, ch);
  {
    Child play({"paplay", "--device=micsink", wav});
    ASSERT_TRUE(play.started());
    // Waits until paplay has played the whole file and exited, so what follows is silence.
    ASSERT_TRUE(play.finished(15s));
  }
  // About 12 more frames arrive in 600 ms, enough for the last five to lie wholly after the
  // speech.
  std::this_thread::sleep_for(600ms);
  const auto frames = sort_events(*ch).frames0;
  // The minimum also keeps frames.size() - 5 below from wrapping around.
  ASSERT_GE(frames.size(), 10u);
  const auto loud = std::count_if(frames.begin(), frames.end(),
                                  [](const nlohmann::json& f) { return f.at("rms").get<double>() > 0.01; });
  EXPECT_GE(loud, 5);
  for (std::size_t i = frames.size() - 5; i < frames.size(); ++i) EXPECT_LT(frames[i].at("rms").get<double>(), 0.002);
  expect_clean_stop(*ch, 6);
  std::filesystem::remove(wav);
}

TEST_F(PulseCapture, UnknownDevice) {
  auto ch = std::make_shared<CollectingChannel>();
  try {
    start(2, "nope", ch);
    FAIL() << "started";
  } catch (const shell::CommandError& e) {
    EXPECT_STREQ(e.what(), R"(Microphone unavailable: device "nope" not found)");
  }
  // A failed start must not leave the state marked as busy.
  EXPECT_FALSE(capture_in_progress(state));
  EXPECT_TRUE(eventually([] { return velto_threads().empty(); }, 2s));
}

TEST_F(PulseCapture, UnpluggedMicrophoneGivesOneErrorEvent) {
  auto ch = std::make_shared<CollectingChannel>();
  start(3, "mic", ch);
  // Frames must be flowing first, so that the unload hits a running stream and not one still being
  // set up.
  ASSERT_TRUE(eventually([&] { return !sort_events(*ch).frames0.empty(); }, 3s));
  // Takes the index column of the remap module. The float test unloads its own remap modules, so
  // the fake microphone's is the one left.
  const std::string module = run("pactl list short modules | awk '$2 == \"module-remap-source\" {print $1}'");
  ASSERT_FALSE(module.empty());
  run("pactl unload-module " + module);
  ASSERT_TRUE(eventually([&] { return !sort_events(*ch).errors0.empty(); }, 3s));
  // Leaves time for a second error event, which the count below would catch.
  std::this_thread::sleep_for(300ms);
  const auto events = sort_events(*ch);
  ASSERT_EQ(events.errors0.size(), 1u);
  EXPECT_EQ(events.errors0[0].dump(), R"({"channel":0,"kind":"error","message":"Entity killed"})");
  // Losing the device does not end the capture; it stays in progress until it is stopped.
  EXPECT_TRUE(capture_in_progress(state));
  expect_clean_stop(*ch, 3);
}

TEST_F(PulseCapture, NoServer) {
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  const std::string saved = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", ("unix:" + std::filesystem::temp_directory_path().string() + "/no-such-pulse").c_str(), 1);
  auto ch = std::make_shared<CollectingChannel>();
  try {
    start(4, std::nullopt, ch);
    // ADD_FAILURE lets the test go on where FAIL would return, so the restoring setenv at the end
    // is still reached.
    ADD_FAILURE() << "started";
  } catch (const shell::CommandError& e) {
    EXPECT_STREQ(e.what(), "Microphone unavailable: Connection refused");
  }
  try {
    list_audio_devices();
    ADD_FAILURE() << "listed";
  } catch (const shell::CommandError& e) {
    // The list commands pass on the server's text without the microphone prefix.
    EXPECT_STREQ(e.what(), "Connection refused");
  }
  try {
    list_audio_apps();
    ADD_FAILURE() << "listed applications";
  } catch (const shell::CommandError& e) {
    EXPECT_STREQ(e.what(), "Connection refused");
  }
  // The variable belongs to the whole process: TearDown's pactl calls and the later tests need the
  // private server again.
  setenv("PULSE_SERVER", saved.c_str(), 1);
}

TEST_F(PulseCapture, FrozenServerAnswersInTime) {
  // The server running now: an earlier test may have restarted it.
  const std::string current = audio_test::sound_server("pid");
  const pid_t daemon = static_cast<pid_t>(std::stol(current.empty() ? std::getenv("VELTO_TEST_PULSE_PID") : current));
  // A stopped process keeps its sockets open but answers nothing, so the capture has to run into
  // its own time limit instead of a refused connection.
  ASSERT_EQ(kill(daemon, SIGSTOP), 0);
  // Declared before the future, so it is destroyed after it. A second SIGCONT to a running server
  // does no harm.
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{daemon};
  const auto began = std::chrono::steady_clock::now();
  // The start runs on a thread of its own so that the test can limit how long it waits.
  auto answer = std::async(std::launch::async, [&]() -> std::string {
    try {
      start(5, std::nullopt, std::make_shared<CollectingChannel>());
      return "started";
    } catch (const shell::CommandError& e) {
      return e.what();
    }
  });
  const bool answered = answer.wait_for(12s) == std::future_status::ready;
  const auto took = std::chrono::steady_clock::now() - began;
  // Resumed before the assertion: if that fails, the future's destructor blocks until start
  // returns, which a frozen server could hold up.
  kill(daemon, SIGCONT);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.get(), "Microphone unavailable: The sound server did not answer in time.");
  EXPECT_LT(took, 10s);
  EXPECT_FALSE(capture_in_progress(state));
  EXPECT_TRUE(eventually([] { return velto_threads().empty(); }, 2s));
  // The server is usable again afterwards.
  EXPECT_TRUE(eventually([] { return run("pactl info >/dev/null 2>&1 && echo ok") == "ok\n"; }, 5s));
}

}  // namespace
}  // namespace audio
