// Which playback streams a system-audio capture follows, the application list, and the stream mixer.
#include "audio/system_audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(SystemTarget, Resolution) {
  const std::vector<PlaybackStream> streams = {stream(std::nullopt, "pulse", "loopback"),
                                               stream(200, "firefox", "Firefox"), stream(300, "zoom", "Zoom Meeting"),
                                               stream(301, "zoom", "Zoom")};
  struct Case {
    std::optional<uint32_t> pid;
    std::optional<std::string> exe;
    bool all;
    uint32_t want_pid;
    std::string label;  // or the error
  } cases[] = {
      {std::nullopt, std::nullopt, true, 0, "System audio"},
      {std::nullopt, "zoom", true, 0, "System audio"},  // no pid: the binary is ignored
      {200, std::nullopt, false, 200, "Firefox"},
      {200, "zoom", false, 200, "Firefox"},       // the pid wins over the binary
      {999, "zoom", false, 300, "Zoom Meeting"},  // stale pid: the first stream of that binary
      {999, "", false, 0, kAppNotRunningText},    // empty binary: no fallback
      {999, std::nullopt, false, 0, kAppNotRunningText},
      {999, "slack", false, 0, kAppNotRunningText},
      // The process still runs but has no playback stream now (its call ended, say).
      {400, std::nullopt, false, 0, kAppSilentText},
      {400, "slack", false, 0, kAppSilentText},
      {400, "zoom", false, 300, "Zoom Meeting"},  // a stream of the same binary is still followed
  };
  const auto running = [](uint32_t pid) { return pid == 400 || pid == 200 || pid == 300; };
  for (const auto& c : cases) {
    SystemAudioArgs args;
    args.process_id = c.pid;
    args.process_exe = c.exe;
    const auto r = resolve_system_target(args, streams, running);
    SCOPED_TRACE(c.label);
    if (c.label == kAppNotRunningText || c.label == kAppSilentText) {
      EXPECT_FALSE(r.target);
      EXPECT_EQ(r.error, c.label);
      continue;
    }
    ASSERT_TRUE(r.target);
    EXPECT_EQ(r.target->all, c.all);
    EXPECT_EQ(r.target->pid, c.want_pid);
    EXPECT_EQ(r.target->label, c.label);
  }
  // An application stream without a name is labelled with its binary.
  SystemAudioArgs args;
  args.process_id = 7;
  EXPECT_EQ(resolve_system_target(args, {stream(7, "mpv", " ")}, running).target->label, "mpv");
}

TEST(SystemTarget, Texts) {
  EXPECT_STREQ(kAppNotRunningText,
               "That app isn't running any more, so Velto can't hear it. Pick another app, or let Velto listen to "
               "all system audio.");
  // The meeting-audio wording of the page must not take these for a missing device.
  for (const char* t : {kNoOutputText, kNotListeningText, kAppSilentText}) {
    EXPECT_EQ(std::string(t).find("not found"), std::string::npos);
    EXPECT_EQ(std::string(t).find("macOS"), std::string::npos);
  }
}

std::string names(const shell::Json& apps) {
  std::string out;
  for (const auto& a : apps) {
    out += a.at("name").get<std::string>() + "(" + std::to_string(a.at("pid").get<uint32_t>()) +
           (a.at("active").get<bool>() ? ",on" : ",off") + ") ";
  }
  return out;
}

TEST(AudioApps, OrderAndDeduplication) {
  const auto none = [](uint32_t) { return false; };
  struct Case {
    const char* what;
    std::vector<PlaybackStream> streams;
    std::function<bool(uint32_t)> own;
    std::string want;
  } cases[] = {
      {"playing first, then lower-cased name",
       {stream(1, "b", "beta"), stream(2, "A", "Alpha", true), stream(3, "a", "alpha")},
       none,
       "alpha(3,on) beta(1,on) Alpha(2,off) "},
      {"equal keys keep the server's order",
       {stream(5, "x", "Same"), stream(4, "y", "same")},
       none,
       "Same(5,on) same(4,on) "},
      {"one process is active when any of its streams plays",
       {stream(9, "z", "Zoom", true), stream(9, "z", "Zoom")},
       none,
       "Zoom(9,on) "},
      {"the same pid under two names is listed once, wherever it sorts",
       {stream(6, "m", "Music"), stream(7, "n", "Notes"), stream(6, "m", "Another name")},
       none,
       "Another name(6,on) Notes(7,on) "},
      {"blank names, no pid, pid 0 and own processes are left out; names stay untrimmed",
       {stream(10, "a", "  "), stream(11, "b", ""), stream(std::nullopt, "c", "NoPid"), stream(0, "d", "Zero"),
        stream(12, "velto", "Velto"), stream(13, "zoom", " Zoom ")},
       [](uint32_t pid) { return pid == 12; },
       " Zoom (13,on) "},
      {"Unicode lower case",
       {stream(20, "e", "Émile"), stream(21, "d", "éclair")},
       none,
       "éclair(21,on) Émile(20,on) "},
      {"nothing playing", {}, none, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(audio_apps_json(c.streams, c.own)), c.want) << c.what;
  }
  // Keys in order.
  EXPECT_EQ(audio_apps_json({stream(3, "zoom", "Zoom", true)}, none).dump(),
            R"([{"pid":3,"exe":"zoom","name":"Zoom","active":false}])");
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
