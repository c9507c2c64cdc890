// System audio and the application list on the private PulseAudio of scripts/with-services.sh, with
// tone players (audio_test_player) on its default output "spk".
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>

#include "audio/commands.hpp"
#include "audio/pulse/system_audio.hpp"
#include "tests/audio/collecting_channel.hpp"
#include "tests/audio/process_helpers.hpp"
#include "tests/audio/fake_sources.hpp"

namespace audio {
namespace {

using audio_test::CollectingChannel;
using audio_test::eventually;
using namespace std::chrono_literals;

using audio_test::run;
using audio_test::sound_server;
using audio_test::velto_threads;

// A tone player talked to through its standard input and output. `detached` players are started
// through a double fork, so they are not descendants of the test (which list_audio_apps leaves out).
// `declared` is the process id and binary it declares instead of its own.
struct Declared {
  uint32_t pid;
  std::string binary;
};
class Player {
 public:
  Player(int freq, const std::string& name, bool detached = true, std::optional<Declared> declared = std::nullopt) {
    int in[2], out[2], pidpipe[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(pidpipe) != 0) return;
    const std::string freq_text = std::to_string(freq);
    const std::string pid_text = declared ? std::to_string(declared->pid) : "";
    std::vector<const char*> argv = {PLAYER_PATH, freq_text.c_str(), name.c_str()};
    if (declared) {
      argv.push_back(pid_text.c_str());
      argv.push_back(declared->binary.c_str());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (detached) {
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
          (void)!write(pidpipe[1], &grandchild, sizeof grandchild);
          _exit(0);
        }
      } else {
        const pid_t self = getpid();
        (void)!write(pidpipe[1], &self, sizeof self);
      }
      close(in[1]);
      close(out[0]);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(pidpipe[1]);
    to_ = in[1];
    from_ = out[0];
    if (read(pidpipe[0], &pid_, sizeof pid_) != sizeof pid_) pid_ = -1;
    close(pidpipe[0]);
    if (detached)
      waitpid(child, nullptr, 0);
    else
      child_ = child;
  }
  ~Player() {
    kill_it();
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }
  pid_t pid() const { return pid_; }
  // The next line it prints, waiting up to 5 s.
  std::string line() {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + 5s;
    char c;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(from_, &c, 1) != 1) break;
      if (c == '\n') return out;
      out += c;
    }
    return out;
  }
  bool command(const std::string& cmd) {
    const std::string l = cmd + "\n";
    return write(to_, l.data(), l.size()) == static_cast<ssize_t>(l.size()) && line() == "ok";
  }
  void kill_it() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      if (child_ > 0) waitpid(child_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  pid_t child_ = -1;
  int to_ = -1, from_ = -1;
};

struct Events {
  std::vector<nlohmann::json> frames1, other1;
  std::vector<nlohmann::json> all1;  // every channel-1 event in order
  std::size_t frames0 = 0;
  std::vector<nlohmann::json> errors0;
};
Events channel1(const CollectingChannel& ch) {
  Events e;
  for (const auto& m : ch.messages()) {
    auto j = nlohmann::json::parse(m);
    if (j.at("channel") != 1) {
      if (j.at("kind") == "frame") ++e.frames0;
      if (j.at("kind") == "error") e.errors0.push_back(j);
      continue;
    }
    e.all1.push_back(j);
    (j.at("kind") == "frame" ? e.frames1 : e.other1).push_back(j);
  }
  return e;
}

// This process's recording streams on the server, counted by the process id both servers report.
std::string own_recording_streams() {
  return run("pactl list source-outputs | grep -c 'application.process.id = \"" + std::to_string(getpid()) + "\"'");
}

std::vector<int16_t> pcm_of(const std::vector<nlohmann::json>& frames, std::size_t from) {
  std::vector<int16_t> out;
  for (std::size_t i = from; i < frames.size(); ++i) {
    gsize len = 0;
    guchar* b = g_base64_decode(frames[i].at("pcm").get<std::string>().c_str(), &len);
    for (gsize k = 0; k + 1 < len; k += 2) out.push_back(static_cast<int16_t>(b[k] | (b[k + 1] << 8)));
    g_free(b);
  }
  return out;
}

// Amplitude (0..1) of the `freq` component of 16 kHz samples.
double goertzel(const std::vector<int16_t>& pcm, double freq) {
  const double w = 2.0 * std::numbers::pi * freq / 16000.0;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int16_t x : pcm) {
    const double s = x / 32768.0 + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(pcm.size());
}

class SystemAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("PULSE_SERVER") || !std::getenv("VELTO_TEST_PULSE_PID"))
      GTEST_SKIP() << "needs the private PulseAudio of scripts/with-services.sh";
  }
  void TearDown() override { stop_capture(state, std::nullopt); }

  CaptureStartResult start(uint64_t id, std::optional<uint32_t> pid, std::shared_ptr<CollectingChannel> ch,
                           std::optional<std::string> exe = std::nullopt) {
    StartCaptureArgs a;
    a.capture_id = id;
    a.system_audio = true;
    a.system.process_id = pid;
    a.system.process_exe = std::move(exe);
    a.on_event = std::move(ch);
    return start_capture(state, std::move(a));
  }

  // Two seconds of channel-1 audio once frames flow.
  std::vector<int16_t> listen(CollectingChannel& ch) {
    EXPECT_TRUE(eventually([&] { return channel1(ch).frames1.size() > 6; }, 5s));
    const std::size_t from = channel1(ch).frames1.size();
    std::this_thread::sleep_for(2s);
    return pcm_of(channel1(ch).frames1, from);
  }

  void expect_clean_stop(CollectingChannel& ch, uint64_t id) {
    stop_capture(state, id);
    std::this_thread::sleep_for(300ms);
    const std::size_t after = ch.size();
    EXPECT_TRUE(eventually([] { return velto_threads().empty(); }, 300ms));
    EXPECT_EQ(own_recording_streams(), "0\n") << "recording streams left open";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ch.size(), after) << "events after the stop";
  }

  ManagedCaptureState state;
};

TEST_F(SystemAudio, OneApplicationIsHeardAlone) {
  Player low(440, "Tone440"), high(1000, "Tone1000");
  ASSERT_EQ(low.line(), "ready");
  ASSERT_EQ(high.line(), "ready");
  auto ch = std::make_shared<CollectingChannel>();
  const auto result = start(1, static_cast<uint32_t>(low.pid()), ch);
  EXPECT_EQ(result.json_text(), R"({"mic":true,"system":true,"micError":null,"systemError":null})");
  // The "active" status is out before the result.
  const auto first = channel1(*ch).all1;
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].dump(), R"({"channel":1,"device":"Tone440","kind":"status","state":"active"})");

  const auto pcm = listen(*ch);
  ASSERT_GT(pcm.size(), 16000u);
  const double a440 = goertzel(pcm, 440), a1000 = goertzel(pcm, 1000);
  EXPECT_GT(a440, 0.1);
  EXPECT_LT(a1000, a440 / 100) << a440 << " " << a1000;
  for (const auto& e : channel1(*ch).other1) EXPECT_NE(e.at("state"), "lost");
  expect_clean_stop(*ch, 1);
}

// The stop check of these tests sees what a capture leaves open: its microphone and application
// streams while it runs, none once it stopped.
TEST_F(SystemAudio, StopCheckCountsTheCapturesOwnStreams) {
  Player low(440, "Tone440");
  ASSERT_EQ(low.line(), "ready");
  auto ch = std::make_shared<CollectingChannel>();
  ASSERT_TRUE(start(11, static_cast<uint32_t>(low.pid()), ch).system);
  EXPECT_EQ(own_recording_streams(), "2\n") << "the microphone and the application's stream";
  expect_clean_stop(*ch, 11);
}

TEST_F(SystemAudio, AllSystemAudioHearsEveryPlayer) {
  Player low(440, "Tone440"), high(1000, "Tone1000");
  ASSERT_EQ(low.line(), "ready");
  ASSERT_EQ(high.line(), "ready");
  auto ch = std::make_shared<CollectingChannel>();
  start(2, std::nullopt, ch, "Tone440");
  EXPECT_EQ(channel1(*ch).all1.at(0).at("device"), "System audio");
  const auto pcm = listen(*ch);
  EXPECT_GT(goertzel(pcm, 440), 0.1);
  EXPECT_GT(goertzel(pcm, 1000), 0.1);
  expect_clean_stop(*ch, 2);
}

TEST_F(SystemAudio, KilledPlayerIsLostThenError) {
  Player low(440, "Tone440");
  ASSERT_EQ(low.line(), "ready");
  auto ch = std::make_shared<CollectingChannel>();
  start(3, static_cast<uint32_t>(low.pid()), ch);
  ASSERT_TRUE(eventually([&] { return !channel1(*ch).frames1.empty(); }, 3s));
  low.kill_it();
  ASSERT_TRUE(eventually([&] { return channel1(*ch).other1.size() >= 3; }, 6s));
  std::this_thread::sleep_for(200ms);
  const auto e = channel1(*ch);
  ASSERT_EQ(e.other1.size(), 3u);
  EXPECT_EQ(e.other1[1].dump(), R"({"channel":1,"device":"Tone440","kind":"status","state":"lost"})");
  EXPECT_EQ(e.other1[2].at("message"), kAppQuitText);
  // Nothing follows the error on channel 1: the lost status and the error are the last two events.
  ASSERT_GE(e.all1.size(), 2u);
  EXPECT_EQ(e.all1.back(), e.other1[2]);
  EXPECT_EQ(e.all1[e.all1.size() - 2], e.other1[1]);
  EXPECT_TRUE(capture_in_progress(state));
  expect_clean_stop(*ch, 3);
}

// The default output unplugged mid-session: all system audio is lost once, with the server's text.
TEST_F(SystemAudio, AllSystemAudioIsLostWhenTheDefaultOutputGoes) {
  std::string module = run("pactl load-module module-null-sink sink_name=spk_gone sink_properties=device.description=Headset");
  while (!module.empty() && module.back() == '\n') module.pop_back();
  ASSERT_FALSE(module.empty());
  struct Restore {
    std::string module;
    ~Restore() {
      run("pactl set-default-sink spk");
      run("pactl unload-module " + module + " 2>/dev/null");
    }
  } restore{module};
  run("pactl set-default-sink spk_gone");
  auto ch = std::make_shared<CollectingChannel>();
  const auto result = start(8, std::nullopt, ch);
  ASSERT_TRUE(result.system) << result.json_text();
  ASSERT_TRUE(eventually([&] { return !channel1(*ch).frames1.empty(); }, 3s));
  run("pactl unload-module " + module);
  ASSERT_TRUE(eventually([&] { return channel1(*ch).other1.size() >= 3; }, 6s));
  std::this_thread::sleep_for(300ms);
  const auto e = channel1(*ch);
  ASSERT_EQ(e.other1.size(), 3u);
  EXPECT_EQ(e.other1[0].dump(), R"({"channel":1,"device":"System audio","kind":"status","state":"active"})");
  EXPECT_EQ(e.other1[1].dump(), R"({"channel":1,"device":"System audio","kind":"status","state":"lost"})");
  EXPECT_EQ(e.other1[2].at("kind"), "error");
  EXPECT_FALSE(e.other1[2].at("message").get<std::string>().empty());
  EXPECT_EQ(e.all1.back(), e.other1[2]) << "nothing after the error";
  EXPECT_TRUE(capture_in_progress(state));
  expect_clean_stop(*ch, 8);
}

// The application closes its playback stream and opens a new one seconds later (a waiting room, a
// reconnect): silence meanwhile, then the new stream is heard; never lost, nobody else heard.
TEST_F(SystemAudio, ApplicationFollowedAcrossAPauseBetweenStreams) {
  Player low(440, "Tone440"), high(1000, "Tone1000");
  ASSERT_EQ(low.line(), "ready");
  ASSERT_EQ(high.line(), "ready");
  auto ch = std::make_shared<CollectingChannel>();
  ASSERT_TRUE(start(4, static_cast<uint32_t>(low.pid()), ch).system);
  ASSERT_TRUE(eventually([&] { return !channel1(*ch).frames1.empty(); }, 3s));
  ASSERT_TRUE(low.command("reopen"));  // a short gap
  EXPECT_GT(goertzel(listen(*ch), 440), 0.1);

  ASSERT_TRUE(low.command("close"));
  std::this_thread::sleep_for(500ms);
  const std::size_t from = channel1(*ch).frames1.size();
  std::this_thread::sleep_for(4s);  // longer than any grace a start or a reconnect would need
  auto events = channel1(*ch);
  ASSERT_GE(events.frames1.size() - from, 50u) << "silence keeps coming";
  const auto pause = pcm_of(events.frames1, from);
  EXPECT_LT(goertzel(pause, 1000), 0.01) << "another program is not heard";
  EXPECT_LT(goertzel(pause, 440), 0.01);

  ASSERT_TRUE(low.command("open"));
  EXPECT_GT(goertzel(listen(*ch), 440), 0.1) << "the new stream is heard";
  events = channel1(*ch);
  EXPECT_EQ(events.other1.size(), 1u) << "only the active status";
  expect_clean_stop(*ch, 4);
}

// Channel 1 keeps time with the clock across the application's pauses, whether it closes its stream
// and opens a new one or corks it: after several pauses of different lengths it has sent as many
// frames as the microphone's channel, give or take a little.
TEST_F(SystemAudio, ApplicationKeepsTimeAcrossPauses) {
  struct Pause {
    const char* name;
    const char* quiet;
    const char* again;
  };
  uint64_t id = 20;
  for (const Pause& p : {Pause{"a new stream", "close", "open"}, Pause{"corked", "cork", "uncork"}}) {
    SCOPED_TRACE(p.name);
    Player low(440, "Tone440");
    ASSERT_EQ(low.line(), "ready");
    auto ch = std::make_shared<CollectingChannel>();
    ASSERT_TRUE(start(++id, static_cast<uint32_t>(low.pid()), ch).system);
    ASSERT_TRUE(eventually([&] { return channel1(*ch).frames0 > 10 && channel1(*ch).frames1.size() > 10; }, 5s));
    std::this_thread::sleep_for(500ms);
    const auto before = channel1(*ch);
    for (const int ms : {160, 250, 180, 330, 170, 410, 190, 290}) {
      ASSERT_TRUE(low.command(p.quiet));
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      ASSERT_TRUE(low.command(p.again));
      std::this_thread::sleep_for(300ms);
    }
    std::this_thread::sleep_for(1s);
    const auto after = channel1(*ch);
    const auto mic = static_cast<long>(after.frames0 - before.frames0);
    const auto other = static_cast<long>(after.frames1.size() - before.frames1.size());
    EXPECT_NEAR(other, mic, 3) << "frames of 50 ms: channel 1 " << other << ", microphone " << mic;
    EXPECT_EQ(after.other1.size(), 1u) << "only the active status";
    expect_clean_stop(*ch, id);
  }
}

// The sound server goes away mid-session (PipeWire restarted, the server crashed): channel 1 is lost
// with the server's text and its frames end, whether the application was playing or between two
// streams. With the server back and the application playing again, a new start hears it.
TEST_F(SystemAudio, ServerGoneMidSessionIsLostAndANewStartHearsTheAppAgain) {
  if (sound_server("pid").empty()) GTEST_SKIP() << "needs VELTO_TEST_SOUND_SERVER of scripts/with-services.sh";
  struct Restart {
    ~Restart() { sound_server("start"); }
  } restart;  // the server is back for the next test whatever happens
  uint64_t id = 30;
  for (const bool playing : {true, false}) {
    SCOPED_TRACE(playing ? "playing" : "between two streams");
    Player low(440, "Tone440");
    ASSERT_EQ(low.line(), "ready");
    auto ch = std::make_shared<CollectingChannel>();
    ASSERT_TRUE(start(++id, static_cast<uint32_t>(low.pid()), ch).system);
    ASSERT_TRUE(eventually([&] { return channel1(*ch).frames1.size() > 4; }, 3s));
    if (!playing) {
      ASSERT_TRUE(low.command("close"));
      std::this_thread::sleep_for(500ms);
    }
    sound_server("stop");
    ASSERT_TRUE(eventually([&] { return channel1(*ch).other1.size() >= 3; }, 3s)) << "the loss is reported";
    std::this_thread::sleep_for(500ms);
    const auto e = channel1(*ch);
    ASSERT_EQ(e.other1.size(), 3u);
    EXPECT_EQ(e.other1[1].dump(), R"({"channel":1,"device":"Tone440","kind":"status","state":"lost"})");
    EXPECT_EQ(e.other1[2].at("kind"), "error");
    const auto message = e.other1[2].at("message").get<std::string>();
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, kAppQuitText) << "the application has not quit";
    EXPECT_EQ(e.all1.back(), e.other1[2]) << "no frame after the error";
    EXPECT_EQ(e.errors0.size(), 1u) << "the microphone reports its own";
    EXPECT_TRUE(capture_in_progress(state));

    sound_server("start");
    ASSERT_EQ(run("pactl info >/dev/null 2>&1 && echo ok"), "ok\n") << "the server is back";
    ASSERT_TRUE(low.command("connect"));
    expect_clean_stop(*ch, id);
    auto again = std::make_shared<CollectingChannel>();
    ASSERT_TRUE(start(++id, static_cast<uint32_t>(low.pid()), again).system);
    EXPECT_GT(goertzel(listen(*again), 440), 0.1) << "heard again";
    expect_clean_stop(*again, id);
  }
}

// Started while the application plays nothing: active at once, heard once it plays, lost once it quits.
TEST_F(SystemAudio, ApplicationWithoutAStreamYet) {
  Player low(440, "Tone440");
  ASSERT_EQ(low.line(), "ready");
  ASSERT_TRUE(low.command("close"));
  ASSERT_TRUE(eventually(
      [&] {
        return run("pactl list sink-inputs | grep -c 'process.id = \"" + std::to_string(low.pid()) + "\"'") ==
               "0\n";
      },
      3s));
  auto ch = std::make_shared<CollectingChannel>();
  const auto result = start(9, static_cast<uint32_t>(low.pid()), ch, "audio_test_player");
  EXPECT_EQ(result.json_text(), R"({"mic":true,"system":true,"micError":null,"systemError":null})");
  EXPECT_EQ(channel1(*ch).all1.at(0).dump(), R"({"channel":1,"device":"Tone440","kind":"status","state":"active"})");
  ASSERT_TRUE(eventually([&] { return channel1(*ch).frames1.size() > 10; }, 3s)) << "silence while it plays nothing";
  ASSERT_TRUE(low.command("open"));
  EXPECT_GT(goertzel(listen(*ch), 440), 0.1);
  low.kill_it();
  ASSERT_TRUE(eventually([&] { return channel1(*ch).other1.size() >= 3; }, 3s));
  const auto e = channel1(*ch);
  EXPECT_EQ(e.other1[1].dump(), R"({"channel":1,"device":"Tone440","kind":"status","state":"lost"})");
  EXPECT_EQ(e.other1[2].at("message"), kAppQuitText);
  expect_clean_stop(*ch, 9);
}

// Sandboxed clients declare ids of their own namespace: two applications under one id (here 1, which
// on this host runs neither) are told apart by their binaries, and each lives as long as its client.
TEST_F(SystemAudio, OneDeclaredIdTwoApplications) {
  Player slack(440, "Slack", true, Declared{1, "fake-slack"}), discord(1000, "Discord", true, Declared{1, "fake-discord"});
  ASSERT_EQ(slack.line(), "ready");
  ASSERT_EQ(discord.line(), "ready");
  auto find = [](const shell::Json& apps, const std::string& exe) -> std::optional<bool> {
    for (const auto& e : apps) {
      if (e.at("pid") == 1 && e.at("exe") == exe) return e.at("active").get<bool>();
    }
    return std::nullopt;
  };
  const auto apps = list_audio_apps();
  EXPECT_EQ(find(apps, "fake-slack"), true) << apps.dump();
  EXPECT_EQ(find(apps, "fake-discord"), true);
  EXPECT_EQ(app_icon(1, std::optional<std::string>("fake-slack")), shell::Json(nullptr))
      << "process 1 here is not that app";

  auto ch = std::make_shared<CollectingChannel>();
  ASSERT_TRUE(start(10, 1, ch, "fake-slack").system);
  EXPECT_EQ(channel1(*ch).all1.at(0).at("device"), "Slack");
  auto pcm = listen(*ch);
  EXPECT_GT(goertzel(pcm, 440), 0.1);
  EXPECT_LT(goertzel(pcm, 1000), 0.01) << "the other application under the same id is not heard";

  // Between two streams it still runs (its client stays connected); then it quits.
  ASSERT_TRUE(slack.command("close"));
  EXPECT_TRUE(eventually([&] { return find(list_audio_apps(), "fake-slack") == false; }, 3s)) << "listed, quiet";
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(channel1(*ch).other1.size(), 1u) << "only the active status";
  slack.kill_it();
  ASSERT_TRUE(eventually([&] { return channel1(*ch).other1.size() >= 3; }, 3s));
  EXPECT_EQ(channel1(*ch).other1[2].at("message"), kAppQuitText);
  EXPECT_EQ(find(list_audio_apps(), "fake-slack"), std::nullopt);
  expect_clean_stop(*ch, 10);
}

TEST_F(SystemAudio, CorkedApplicationGivesQuietFrames) {
  Player low(440, "Tone440");
  ASSERT_EQ(low.line(), "ready");
  auto ch = std::make_shared<CollectingChannel>();
  start(7, static_cast<uint32_t>(low.pid()), ch);
  ASSERT_TRUE(eventually([&] { return !channel1(*ch).frames1.empty(); }, 3s));
  ASSERT_TRUE(low.command("cork"));
  std::this_thread::sleep_for(500ms);
  const std::size_t from = channel1(*ch).frames1.size();
  std::this_thread::sleep_for(3500ms);  // a corked stream is still a stream: not lost
  const auto events = channel1(*ch);
  ASSERT_GE(events.frames1.size() - from, 50u);
  for (std::size_t i = from; i < events.frames1.size(); ++i)
    EXPECT_LT(events.frames1[i].at("rms").get<double>(), 0.001);
  EXPECT_EQ(events.other1.size(), 1u) << "only the active status";
  ASSERT_TRUE(low.command("uncork"));
  EXPECT_GT(goertzel(listen(*ch), 440), 0.1);
  expect_clean_stop(*ch, 7);
}

TEST_F(SystemAudio, ApplicationNotRunning) {
  pid_t gone;
  {
    Player p(440, "Gone");
    ASSERT_EQ(p.line(), "ready");
    gone = p.pid();
  }
  ASSERT_TRUE(eventually(
      [&] { return run("pactl list sink-inputs | grep -c 'process.id = \"" + std::to_string(gone) + "\"'") == "0\n"; },
      3s));
  auto ch = std::make_shared<CollectingChannel>();
  auto result = start(5, static_cast<uint32_t>(gone), ch, "");
  EXPECT_TRUE(result.mic);
  EXPECT_FALSE(result.system);
  EXPECT_EQ(result.systemError, kAppNotRunningText);
  EXPECT_TRUE(channel1(*ch).all1.empty());
  stop_capture(state, 5);

  // A stale pid with the binary of a running player: that player is heard under its name.
  Player other(1000, "Other");
  ASSERT_EQ(other.line(), "ready");
  auto ch2 = std::make_shared<CollectingChannel>();
  result = start(6, static_cast<uint32_t>(gone), ch2, "audio_test_player");
  EXPECT_TRUE(result.system);
  EXPECT_EQ(channel1(*ch2).all1.at(0).at("device"), "Other");
  EXPECT_GT(goertzel(listen(*ch2), 1000), 0.1);
  expect_clean_stop(*ch2, 6);
}

TEST_F(SystemAudio, ApplicationListFollowsCorking) {
  Player a(440, "Alpha player"), b(1000, "beta player");
  Player own(440, "Own child", false);
  ASSERT_EQ(a.line(), "ready");
  ASSERT_EQ(b.line(), "ready");
  ASSERT_EQ(own.line(), "ready");
  auto find = [](const shell::Json& apps, pid_t pid) -> std::optional<bool> {
    for (const auto& e : apps) {
      if (e.at("pid") == pid) return e.at("active").get<bool>();
    }
    return std::nullopt;
  };
  auto apps = list_audio_apps();
  EXPECT_EQ(find(apps, a.pid()), true);
  EXPECT_EQ(find(apps, b.pid()), true);
  EXPECT_EQ(find(apps, own.pid()), std::nullopt) << "the program's own process tree";
  EXPECT_EQ(find(apps, getpid()), std::nullopt);

  ASSERT_TRUE(a.command("cork"));
  apps = list_audio_apps();
  EXPECT_EQ(find(apps, a.pid()), false);
  EXPECT_EQ(find(apps, b.pid()), true);
  // Playing first.
  ASSERT_GE(apps.size(), 2u);
  EXPECT_EQ(apps[0].at("pid"), b.pid());
  EXPECT_EQ(apps[0].at("exe"), "audio_test_player");
  EXPECT_EQ(apps[0].at("name"), "beta player");

  ASSERT_TRUE(a.command("uncork"));
  EXPECT_EQ(find(list_audio_apps(), a.pid()), true);

  // Between two streams an application stays listed, quiet, until it quits.
  const auto quiet = [&] { return find(list_audio_apps(), a.pid()) == false; };
  ASSERT_TRUE(a.command("close"));
  ASSERT_TRUE(eventually(quiet, 3s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(quiet()) << "still listed at the next look";
  ASSERT_TRUE(a.command("open"));
  EXPECT_TRUE(eventually([&] { return find(list_audio_apps(), a.pid()) == true; }, 3s));
  ASSERT_TRUE(a.command("close"));
  EXPECT_TRUE(eventually(quiet, 3s));
  a.kill_it();
  ASSERT_TRUE(eventually([&] { return !find(list_audio_apps(), a.pid()); }, 3s));

  EXPECT_TRUE(pulse::in_own_process_tree(static_cast<uint32_t>(getpid())));
  EXPECT_TRUE(pulse::in_own_process_tree(static_cast<uint32_t>(own.pid())));
  EXPECT_FALSE(pulse::in_own_process_tree(static_cast<uint32_t>(a.pid())));
  EXPECT_FALSE(pulse::in_own_process_tree(1));
}

}  // namespace
}  // namespace audio
