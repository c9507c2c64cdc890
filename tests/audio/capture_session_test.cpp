/*
 * Drives start_capture and stop_capture against fake sources, whose counts of live sessions,
 * microphones and keepers show what is still held. A start either returns JSON that describes both
 * sources or throws a CommandError, and the start helper turns both into one Outcome. Tests that
 * need a start caught halfway run it on another thread, hold it at a Gate, act from the test
 * thread and then open the gate. Teardown may finish after stop_capture has returned, so counts
 * are mostly polled with eventually, while capture_in_progress is read at once.
 */
#include "audio/capture_session.hpp"

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <thread>

#include "tests/audio/collecting_channel.hpp"
#include "tests/audio/fake_sources.hpp"

namespace audio {
namespace {

using audio_test::CollectingChannel;
using audio_test::eventually;
using audio_test::FakeSources;
using audio_test::Gate;

// Without a sink the arguments get a fresh CollectingChannel, so on_event is non-null in every
// test.
StartCaptureArgs args(uint64_t id, bool system_audio = false, EventSink sink = nullptr) {
  StartCaptureArgs a;
  a.capture_id = id;
  a.system_audio = system_audio;
  a.on_event = sink ? std::move(sink) : std::make_shared<CollectingChannel>();
  return a;
}

// The start's outcome: the result text, or the failure text.
struct Outcome {
  bool ok = false;
  std::string text;
};

// Catches CommandError only, so an exception of another type reaches the test and fails it,
// through the future if the start was asynchronous.
Outcome start(ManagedCaptureState& state, StartCaptureArgs a, std::shared_ptr<FakeSources> sources) {
  try {
    return {true, start_capture(state, std::move(a), std::move(sources)).json_text()};
  } catch (const shell::CommandError& e) {
    return {false, e.what()};
  }
}

// The task holds state by reference, so state must outlive the future. The lambda is mutable
// because it moves its captured arguments on into start.
std::future<Outcome> start_async(ManagedCaptureState& state, StartCaptureArgs a, std::shared_ptr<FakeSources> s) {
  return std::async(std::launch::async, [&state, a = std::move(a), s = std::move(s)]() mutable {
    return start(state, std::move(a), std::move(s));
  });
}

class CaptureSessionTest : public ::testing::Test {
 protected:
  // Passing nullopt stops whatever capture the test left, without knowing its id. The wait then
  // makes a session that never finishes its teardown fail the test that caused it.
  void TearDown() override {
    stop_capture(state, std::nullopt);
    EXPECT_TRUE(eventually([&] { return src->counts->sessions == 0; })) << "a session is still alive";
  }
  ManagedCaptureState state;
  std::shared_ptr<FakeSources> src = std::make_shared<FakeSources>();
};

// Each row sets the fakes' failures and gives the expected reply. An error on opening the
// microphone is tolerated if system audio works, and is then reported in micError. An error on
// starting its stream fails the whole capture, even with system audio working, and its text gets
// the prefix "Couldn't start audio: ".
TEST_F(CaptureSessionTest, ResultsOfSourceOutcomes) {
  const struct {
    const char* name;
    bool system_audio;
    std::string mic_error, mic_start_error, system_error;
    bool ok;
    std::string text;
    bool running;
  } cases[] = {
      {"microphone only", false, "", "", "", true, R"({"mic":true,"system":false,"micError":null,"systemError":null})",
       true},
      {"both sources", true, "", "", "", true, R"({"mic":true,"system":true,"micError":null,"systemError":null})",
       true},
      {"microphone fails, system works", true, "Microphone unavailable: no default microphone", "", "", true,
       R"({"mic":false,"system":true,"micError":"Microphone unavailable: no default microphone","systemError":null})",
       true},
      {"system fails, microphone works", true, "", "", "No \"sound\"", true,
       R"({"mic":true,"system":false,"micError":null,"systemError":"No \"sound\""})", true},
      {"both fail: the microphone's text", true, "Microphone unavailable: device \"x\" not found", "", "sys", false,
       "Microphone unavailable: device \"x\" not found", false},
      {"microphone fails without system audio", false, "Microphone unavailable: no default microphone", "", "",
       false, "Microphone unavailable: no default microphone", false},
      {"microphone stream does not start", true, "", "Stream lock poisoned", "", false,
       "Couldn't start audio: Stream lock poisoned", false},
  };
  uint64_t id = 1;
  for (const auto& c : cases) {
    src->mic_error = c.mic_error;
    src->mic_start_error = c.mic_start_error;
    src->system_error = c.system_error;
    // Only this row's teardown may be in the log when it is compared below. The wait at the end of
    // the previous row has already let that session finish.
    src->log->lines.clear();
    const Outcome out = start(state, args(id++, c.system_audio), src);
    EXPECT_EQ(out.ok, c.ok) << c.name;
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_EQ(capture_in_progress(state), c.running) << c.name;
    if (!c.running) {
      // A failed start leaves nothing behind; a started system stream was stopped first.
      EXPECT_EQ(src->counts->sessions, 0) << c.name;
      EXPECT_EQ(src->counts->keepers, 0) << c.name;
      // In this row system audio was already open when the microphone stream failed to start, so
      // there are two sources to release, and the microphone has to go first.
      if (!c.mic_start_error.empty()) {
        EXPECT_EQ(src->log->get(), (std::vector<std::string>{"mic released, flag clear", "keeper joined, flag set"}))
            << c.name;
      }
    }
    stop_capture(state, std::nullopt);
    EXPECT_TRUE(eventually([&] { return src->counts->sessions == 0; })) << c.name;
  }
}

// The sink must outlive both sources. Its destructor adds the last log line, and the test moves
// its own reference away so that the capture alone decides when that happens. The first two
// entries also fix when the flag changes: still clear as the microphone is released, set once the
// keeper has joined.
TEST_F(CaptureSessionTest, TeardownOrder) {
  auto log = src->log;
  auto sink = std::make_shared<CollectingChannel>([log] { log->add("sink released"); });
  ASSERT_TRUE(start(state, args(7, true, std::move(sink)), src).ok);
  stop_capture(state, 7);
  ASSERT_TRUE(eventually([&] { return src->counts->sessions == 0; }));
  EXPECT_EQ(log->get(),
            (std::vector<std::string>{"mic released, flag clear", "keeper joined, flag set", "sink released"}));
}

TEST_F(CaptureSessionTest, StopWhileStarting) {
  // Declared before the future, so it is destroyed after it. The future's destructor waits for the
  // task, which may still be using the gate through the plain pointer.
  Gate gate;
  src->open_gate = &gate;
  auto a = start_async(state, args(1), src);
  // Waits until the start is really inside the open call. Otherwise the stop could run before the
  // start had registered, and find nothing to stop.
  ASSERT_TRUE(src->open_entered.wait());
  stop_capture(state, 1);  // returns at once although the start is blocked
  EXPECT_FALSE(capture_in_progress(state));
  gate.open();
  const Outcome out = a.get();
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, kStoppedBeforeStartText);
  // The microphone opened after the gate was released must be given back, although its start has
  // already been cancelled.
  EXPECT_TRUE(eventually([&] { return src->counts->mics == 0 && src->counts->sessions == 0; }));
  EXPECT_FALSE(capture_in_progress(state));
}

// B must complete while A is still held, since the gate opens only after B's result is in. When A
// wakes it has to notice that it lost its place, release what it opened and leave B's session
// alone.
TEST_F(CaptureSessionTest, DisplacedStart) {
  Gate gate;
  src->open_gate = &gate;
  auto a = start_async(state, args(1), src);
  ASSERT_TRUE(src->open_entered.wait());
  const Outcome b = start(state, args(2), src);
  EXPECT_TRUE(b.ok) << b.text;
  gate.open();
  const Outcome out = a.get();
  EXPECT_EQ(out.text, kStoppedBeforeStartText);
  EXPECT_TRUE(capture_in_progress(state));
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == 1; }));
  EXPECT_EQ(src->counts->mics, 1);
  // The survivor is B: stopping A's id changes nothing.
  stop_capture(state, 1);
  EXPECT_TRUE(capture_in_progress(state));
}

TEST_F(CaptureSessionTest, StartDisplacesARunningSession) {
  ASSERT_TRUE(start(state, args(1), src).ok);
  // A second start needs no stop before it: it succeeds and the first session ends by itself, so
  // the count falls back to 1.
  ASSERT_TRUE(start(state, args(2), src).ok);
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == 1; }));
  stop_capture(state, 2);
  EXPECT_FALSE(capture_in_progress(state));
}

// With equal ids, comparing ids can't tell the old session from the new one. The first must still
// be torn down, and a single stop must end the one that remains.
TEST_F(CaptureSessionTest, TwoStartsWithTheSameIdLeaveOneSession) {
  ASSERT_TRUE(start(state, args(5), src).ok);
  ASSERT_TRUE(start(state, args(5), src).ok);
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == 1; }));
  stop_capture(state, 5);
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == 0; }));
}

TEST_F(CaptureSessionTest, StaleIdChangesNothingAndNoIdStopsAll) {
  ASSERT_TRUE(start(state, args(3), src).ok);
  // A late stop for an earlier capture must not end the current one, so an id that doesn't match
  // is ignored.
  stop_capture(state, 4);
  EXPECT_TRUE(capture_in_progress(state));
  EXPECT_EQ(src->counts->sessions, 1);
  stop_capture(state, std::nullopt);
  EXPECT_FALSE(capture_in_progress(state));
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == 0 && src->counts->mics == 0; }));
}

// Capture and update installation exclude each other in both directions: a session blocks the
// install flag, and the flag blocks a start.
TEST_F(CaptureSessionTest, UpdateInstallRefusals) {
  ASSERT_TRUE(start(state, args(1), src).ok);
  EXPECT_FALSE(try_set_update_installing(state));  // a session exists
  stop_capture(state, 1);
  // Succeeds straight after the stop with no wait, so the flag depends on the slot being empty and
  // not on the old session having finished its teardown.
  ASSERT_TRUE(try_set_update_installing(state));
  // Compared after the refused start to show that the refusal comes before any source is opened.
  const int opens = src->counts->opens;
  const Outcome out = start(state, args(2), src);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, kUpdateInstallingText);
  EXPECT_EQ(src->counts->opens, opens);
  EXPECT_FALSE(capture_in_progress(state));
  EXPECT_FALSE(state.poisoned());
  clear_update_installing(state);
  EXPECT_TRUE(start(state, args(3), src).ok);
}

// The exception from the source must reach the caller as a CommandError with a fixed text, as the
// start helper would let any other type through. The state has to be left without a capture or a
// live session.
TEST_F(CaptureSessionTest, ASourceThatThrowsEndsTheStartCleanly) {
  src->open_throws = true;
  const Outcome out = start(state, args(9, true), src);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, kThreadExitedText);
  EXPECT_FALSE(capture_in_progress(state));
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == 0; }));
}

// Random starts and stops from several threads; afterwards at most one session runs, and none after a
// final stop. Run under ThreadSanitizer by the tsan preset.
TEST_F(CaptureSessionTest, StressRandomStartsAndStops) {
  // Sleeps 0 to 299 microseconds to vary how the threads interleave. The generator is thread_local
  // because sharing one between threads would be a data race. It is set before the threads exist,
  // so none can read it while it is being written.
  src->jitter = [] {
    thread_local std::minstd_rand rng(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Fixed seeds repeat each thread's sequence of operations from run to run; only the timing
      // differs.
      std::minstd_rand rng(1234 + t);
      for (int i = 0; i < 60; ++i) {
        // Six ids among four threads make matching, stale and repeated ids all common.
        const uint64_t id = rng() % 6;
        switch (rng() % 4) {
          case 0: stop_capture(state, id); break;
          case 1: stop_capture(state, std::nullopt); break;
          // Half of the operations are starts. Their outcomes are ignored, because a start
          // displaced or stopped by another thread fails as expected.
          default: (void)start(state, args(id, rng() % 2 == 0), src); break;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // A displaced session may still be tearing down for a moment after its slot emptied.
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == (capture_in_progress(state) ? 1 : 0); }));
  stop_capture(state, std::nullopt);
  EXPECT_TRUE(eventually([&] { return src->counts->sessions == 0 && src->counts->mics == 0 &&
                                      src->counts->keepers == 0; }));
  EXPECT_FALSE(capture_in_progress(state));
}

}  // namespace
}  // namespace audio
