// Which playback streams a system-audio capture follows, the application list, and the stream mixer.
#include "audio/system_audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "tests/audio/collecting_channel.hpp"

namespace audio {
namespace {

PlaybackStream stream(std::optional<uint32_t> pid, std::string binary, std::string name, bool corked = false) {
  PlaybackStream s;
  s.pid = pid;
  s.binary = std::move(binary);
  s.name = std::move(name);
  s.corked = corked;
  return s;
}

SoundClient client(std::optional<uint32_t> pid, std::string binary, std::string name = {}) {
  return SoundClient{pid, std::move(binary), std::move(name)};
}

// Processes of this host by id: what /proc would say runs there.
ProcessBinary host(std::map<uint32_t, std::string> running) {
  return [running = std::move(running)](uint32_t pid) -> std::optional<std::string> {
    auto it = running.find(pid);
    return it == running.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

TEST(SystemTarget, Resolution) {
  // Two sandboxed clients declare id 2 (host process 2 is a kernel thread); 400 runs without a stream;
  // 500 is a sandboxed client connected without a stream.
  const std::vector<PlaybackStream> streams = {
      stream(std::nullopt, "pulse", "loopback"), stream(200, "firefox", "Firefox"),
      stream(300, "zoom", "Zoom Meeting"),        stream(301, "zoom", "Zoom"),
      stream(2, "slack", "Slack"),                stream(2, "discord", "Discord")};
  const std::vector<SoundClient> clients = {client(2, "slack", "Slack"), client(2, "discord", "Discord"),
                                            client(500, "teams", "Teams")};
  const auto running = host({{2, "kthreadd"}, {200, "firefox"}, {300, "zoom"}, {301, "zoom"}, {400, "skype"}});
  struct Case {
    std::optional<uint32_t> pid;
    std::optional<std::string> exe;
    bool all;
    uint32_t want_pid;
    std::string want_binary;
    std::string label;  // or the error
  } cases[] = {
      {std::nullopt, std::nullopt, true, 0, "", "System audio"},
      {std::nullopt, "zoom", true, 0, "", "System audio"},  // no pid: the binary is ignored
      {200, std::nullopt, false, 200, "firefox", "Firefox"},
      {200, "firefox", false, 200, "firefox", "Firefox"},
      // The id now runs another binary (the chosen one quit): another process of the chosen binary.
      {200, "zoom", false, 300, "zoom", "Zoom Meeting"},
      {999, "zoom", false, 300, "zoom", "Zoom Meeting"},  // stale pid: the first stream of that binary
      {999, "", false, 0, "", kAppNotRunningText},        // empty binary: no fallback
      {999, std::nullopt, false, 0, "", kAppNotRunningText},
      {999, "slack-desktop", false, 0, "", kAppNotRunningText},
      // One id, two applications: the binary tells them apart.
      {2, "slack", false, 2, "slack", "Slack"},
      {2, "discord", false, 2, "discord", "Discord"},
      // Running without a playing stream: still the target, heard once it plays.
      {400, std::nullopt, false, 400, "", "skype"},
      {400, "skype", false, 400, "skype", "skype"},
      {500, "teams", false, 500, "teams", "Teams"},  // its client is connected
      {500, std::nullopt, false, 500, "teams", "Teams"},
      {400, "teams", false, 500, "teams", "Teams"},  // 400 runs another binary: the running teams
  };
  for (const auto& c : cases) {
    SystemAudioArgs args;
    args.process_id = c.pid;
    args.process_exe = c.exe;
    const auto r = resolve_system_target(args, streams, clients, running);
    SCOPED_TRACE(std::to_string(c.pid.value_or(0)) + " " + c.exe.value_or("-"));
    if (c.label == kAppNotRunningText) {
      EXPECT_FALSE(r.target);
      EXPECT_EQ(r.error, c.label);
      continue;
    }
    ASSERT_TRUE(r.target);
    EXPECT_EQ(r.target->all, c.all);
    EXPECT_EQ(r.target->app, (AppId{c.want_pid, c.want_binary}));
    EXPECT_EQ(r.target->label, c.label);
  }
  // An application stream without a name is labelled with its binary.
  SystemAudioArgs args;
  args.process_id = 7;
  EXPECT_EQ(resolve_system_target(args, {stream(7, "mpv", " ")}, {}, running).target->label, "mpv");
}

TEST(SystemTarget, Running) {
  const auto running = host({{2, "kthreadd"}, {300, "zoom"}, {301, "chromium-browse"}});
  const std::vector<SoundClient> clients = {client(2, "slack")};
  struct Case {
    AppId app;
    bool want;
  } cases[] = {
      {{300, "zoom"}, true},
      {{300, "slack"}, false},    // another executable runs under that id
      {{2, "slack"}, true},       // a sandbox's id: its client is still connected
      {{2, "discord"}, false},    // same id, no client of that binary
      {{999, "zoom"}, false},
      {{300, ""}, true},          // no binary declared: the process alone
      {{301, "chromium-browser"}, true},  // the kernel's short name is cut to 15 bytes
      {{301, "chromium"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_running(c.app, clients, running), c.want) << c.app.pid << " " << c.app.binary;
  }
}

TEST(SystemTarget, Texts) {
  EXPECT_STREQ(kAppNotRunningText,
               "That app isn't running any more, so Velto can't hear it. Pick another app, or let Velto listen to "
               "all system audio.");
  // The meeting-audio wording of the page must not take these for a missing device.
  for (const char* t : {kNoOutputText, kNotListeningText}) {
    EXPECT_EQ(std::string(t).find("not found"), std::string::npos);
    EXPECT_EQ(std::string(t).find("macOS"), std::string::npos);
  }
}

std::string names(const std::vector<ListedApp>& apps) {
  std::string out;
  for (const auto& a : apps) {
    out += a.name + "(" + std::to_string(a.id.pid) + (a.id.binary.empty() ? "" : "/" + a.id.binary) +
           (a.active ? ",on" : ",off") + ") ";
  }
  return out;
}

TEST(AudioApps, OrderAndDeduplication) {
  const auto none = [](uint32_t) { return false; };
  const auto all_run = [](const AppId&) { return true; };
  struct Case {
    const char* what;
    std::vector<PlaybackStream> streams;
    std::function<bool(uint32_t)> own;
    std::string want;
  } cases[] = {
      {"playing first, then lower-cased name",
       {stream(1, "b", "beta"), stream(2, "A", "Alpha", true), stream(3, "a", "alpha")},
       none,
       "alpha(3/a,on) beta(1/b,on) Alpha(2/A,off) "},
      {"equal keys keep the server's order",
       {stream(5, "x", "Same"), stream(4, "y", "same")},
       none,
       "Same(5/x,on) same(4/y,on) "},
      {"one application is active when any of its streams plays",
       {stream(9, "z", "Zoom", true), stream(9, "z", "Zoom")},
       none,
       "Zoom(9/z,on) "},
      {"one application under two names is listed once, wherever it sorts",
       {stream(6, "m", "Music"), stream(7, "n", "Notes"), stream(6, "m", "Another name")},
       none,
       "Another name(6/m,on) Notes(7/n,on) "},
      {"one declared id, two binaries: two applications, each active by its own streams",
       {stream(2, "slack", "Slack", true), stream(2, "discord", "Discord")},
       none,
       "Discord(2/discord,on) Slack(2/slack,off) "},
      {"blank names, no pid, pid 0 and own processes are left out; names stay untrimmed",
       {stream(10, "a", "  "), stream(11, "b", ""), stream(std::nullopt, "c", "NoPid"), stream(0, "d", "Zero"),
        stream(12, "velto", "Velto"), stream(13, "zoom", " Zoom ")},
       [](uint32_t pid) { return pid == 12; },
       " Zoom (13/zoom,on) "},
      {"Unicode lower case",
       {stream(20, "e", "Émile"), stream(21, "d", "éclair")},
       none,
       "éclair(21/d,on) Émile(20/e,on) "},
      {"nothing playing", {}, none, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(list_apps(c.streams, {}, c.own, all_run)), c.want) << c.what;
  }
  // Keys in order.
  EXPECT_EQ(audio_apps_json(list_apps({stream(3, "zoom", "Zoom", true)}, {}, none, all_run)).dump(),
            R"([{"pid":3,"exe":"zoom","name":"Zoom","active":false}])");
}

// An application between two streams stays listed, quiet, until it quits.
TEST(AudioApps, KeptWhileRunningWithoutAStream) {
  const auto none = [](uint32_t) { return false; };
  std::set<uint32_t> quit;
  const auto running = [&](const AppId& a) { return !quit.count(a.pid); };
  auto listed = list_apps({stream(30, "zoom", "Zoom Meeting"), stream(31, "mpv", "mpv")}, {}, none, running);
  EXPECT_EQ(names(listed), "mpv(31/mpv,on) Zoom Meeting(30/zoom,on) ");
  listed = list_apps({stream(31, "mpv", "mpv")}, listed, none, running);
  EXPECT_EQ(names(listed), "mpv(31/mpv,on) Zoom Meeting(30/zoom,off) ");
  listed = list_apps({stream(31, "mpv", "mpv")}, listed, none, running);
  EXPECT_EQ(names(listed), "mpv(31/mpv,on) Zoom Meeting(30/zoom,off) ") << "kept over several listings";
  listed = list_apps({stream(31, "mpv", "mpv"), stream(30, "zoom", "Zoom Meeting")}, listed, none, running);
  EXPECT_EQ(names(listed), "mpv(31/mpv,on) Zoom Meeting(30/zoom,on) ") << "once again, not twice";
  listed = list_apps({}, listed, none, running);
  EXPECT_EQ(names(listed), "mpv(31/mpv,off) Zoom Meeting(30/zoom,off) ");
  quit.insert(30);
  listed = list_apps({}, listed, none, running);
  EXPECT_EQ(names(listed), "mpv(31/mpv,off) ");
  EXPECT_EQ(names(list_apps({}, listed, [](uint32_t pid) { return pid == 31; }, running)), "");
}

std::vector<int16_t> decode_frames(const audio_test::CollectingChannel& ch) {
  std::vector<int16_t> out;
  for (const auto& m : ch.messages()) {
    auto j = nlohmann::json::parse(m);
    if (j.at("kind") != "frame") continue;
    const auto text = j.at("pcm").get<std::string>();
    std::string bytes;
    int val = 0, bits = -8;
    for (unsigned char c : text) {
      const auto p = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
      if (p == std::string_view::npos) break;
      val = (val << 6) + static_cast<int>(p);
      bits += 6;
      if (bits >= 0) {
        bytes.push_back(static_cast<char>((val >> bits) & 0xFF));
        bits -= 8;
      }
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return out;
}

// Constant stereo input makes the conditioned output settle at (L+R)/2 of the mix.
TEST(StreamMixer, MixesStreamsAndDeinterleaves) {
  auto ch = std::make_shared<audio_test::CollectingChannel>();
  Resampler r(kSystemRate, kSystemChannel, ch, 2, nullptr);
  StreamMixer m(r, 1920);
  const int a = m.add_stream();
  const int b = m.add_stream();
  std::vector<float> one(2 * 960), two(2 * 960);
  for (std::size_t i = 0; i < 960; ++i) {
    one[2 * i] = 0.2f;  // left
    one[2 * i + 1] = 0.0f;
    two[2 * i] = 0.1f;
    two[2 * i + 1] = 0.1f;
  }
  for (int k = 0; k < 10; ++k) {
    m.push(a, one.data(), 960);
    m.push(b, two.data(), 960);
  }
  const auto pcm = decode_frames(*ch);
  ASSERT_GE(pcm.size(), 2000u);
  // (0.2 + 0.0 + 0.1 + 0.1) / 2 = 0.2
  EXPECT_NEAR(pcm.back() / 32767.0, 0.2, 1e-3);

  // The slower stream drops out: its part of the mix ends and the other one alone goes on.
  m.remove_stream(b);
  for (int k = 0; k < 10; ++k) m.push(a, one.data(), 960);
  EXPECT_NEAR(decode_frames(*ch).back() / 32767.0, 0.1, 1e-3);
  EXPECT_EQ(m.streams(), 1u);

  // A stretch without audio is padded with silence, and the stream then goes on after it.
  const std::size_t before = decode_frames(*ch).size();
  m.pad_silence(4800);  // 100 ms: 1,600 samples at 16 kHz
  const auto padded = decode_frames(*ch);
  EXPECT_GE(padded.size() - before, 1600u);
  EXPECT_EQ(padded.back(), 0);
  for (int k = 0; k < 10; ++k) m.push(a, one.data(), 960);
  EXPECT_NEAR(decode_frames(*ch).back() / 32767.0, 0.1, 1e-3);
}

TEST(StreamMixer, NothingIsSentOnceStopped) {
  auto ch = std::make_shared<audio_test::CollectingChannel>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  Resampler r(kSystemRate, kSystemChannel, ch, 2, stop);
  StreamMixer m(r, 480);
  const int a = m.add_stream();
  std::vector<float> buf(2 * 4800, 0.3f);
  m.push(a, buf.data(), 4800);
  const auto sent = ch->size();
  EXPECT_GT(sent, 0u);
  EXPECT_EQ(r.ratio(), 3.0);
  EXPECT_FLOAT_EQ(r.alpha(), 0.61033887f);
  stop->store(true);
  m.push(a, buf.data(), 4800);
  EXPECT_EQ(ch->size(), sent);
}

}  // namespace
}  // namespace audio
