// The scrolling capture driver on the fake platform: every stop, the pointer and scroll-back rules, the
// window hiding, the busy flag and the PNG budget.
#include "screen/scroll_capture.hpp"

#include "fake_platform.hpp"
#include "png_util.hpp"
#include "screen/encode.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>

namespace {

using fake::Platform;
using screen::Picture;

// Header of the first frame and page rows [0, last offset + content), scroll bar cut, opaque.
Picture expected_page(const kit::Viewport& vp, uint32_t last_offset) {
  Picture want;
  // The scroll bar is the rightmost columns, so a narrower row is enough to drop it: each row
  // copied below stops after rb bytes.
  want.width = vp.width - vp.bar;
  const size_t rb = size_t(want.width) * 4;
  const Picture first = vp.render(0);
  for (uint32_t y = 0; y < vp.header; ++y) want.rgba.insert(want.rgba.end(), first.row(y), first.row(y) + rb);
  std::vector<uint8_t> row(rb);
  for (uint32_t p = 0; p < last_offset + vp.content(); ++p) {
    vp.content_row(p, 0, want.width, row.data());
    want.rgba.insert(want.rgba.end(), row.begin(), row.end());
  }
  // Taken from the bytes collected, so it is the header rows plus the page rows whatever the last
  // offset was.
  want.height = uint32_t(want.rgba.size() / rb);
  for (size_t i = 3; i < want.rgba.size(); i += 4) want.rgba[i] = 255;
  return want;
}

Picture decoded(const shell::Json& r) { return testpng::decode(testpng::from_base64(r["pngBase64"].get<std::string>())); }

// Lines forward of every step where something moved (every letter but "S").
int64_t moved_lines(const std::vector<int32_t>& posts, const std::string& trace) {
  // Forward posts are negative, so subtracting them gives the positive count that a scroll-back
  // must post. With posts {-3, -3, -3, 6} and trace "MMS" the result is 6: the "S" step is
  // skipped, and the final post lies past the end of the trace. The "L" of "ML" counts as moved.
  int64_t sum = 0;
  for (size_t i = 0; i < trace.size() && i < posts.size(); ++i)
    if (trace[i] != 'S') sum -= posts[i];
  return sum;
}

constexpr uint32_t kLong = 360 * 4;  // four contents: a few joins, then the end

// The rows of the table fill these fields by position, so a field added in the middle shifts the
// values after it. A null setup leaves the fake platform as constructed, and an empty optional
// means the value is not checked for that row.
struct Case {
  const char* name;
  uint32_t width = 600, height = 400, length = kLong;
  std::function<void(Platform&)> setup;
  const char* stop;
  std::optional<std::string> detail;   // exact; the trace when nothing else is noted
  std::optional<uint32_t> screens;
  bool scrolled_back;                  // the last post gives back the lines of the joined steps
  bool pointer_back;                   // warped to the probe point and back to where it was
};

// Has to stay above kCases: both are initialised at run time in the order of definition, and the
// table copies this string.
const std::string kRefusedNote = std::string("MM") + screen::kRefusedSuffix;

// Two steps in a row without movement finish a capture: "end" if something moved before,
// "unchanged" if not. The endless page also reports "end", after 40 joins, although 41 screens of
// at most 400 rows are far from its 10,000,000 rows. "limit" is the stop for a picture that grows
// too tall or too large. The "mouse" rows expect page and pointer to be left alone, whereas
// "blocked" and "lost" still give back what had moved. Num lock and caps lock do not count as held
// keys.
const std::vector<Case> kCases = {
      {"long page to its end", 600, 400, kLong, nullptr, "end", std::nullopt, std::nullopt, true, true},
      {"endless page", 600, 400, 10'000'000, [](Platform& p) { p.rows_per_notch = 10; }, "end", std::string(40, 'M'), 41, true, true},
      {"page that does not move", 600, 400, kLong, [](Platform& p) { p.ignore_wheel = true; }, "unchanged", "SS", 1, false, true},
      {"narrow tall page", 200, 1000, 10'000'000, [](Platform& p) { p.rows_per_notch = 63; }, "limit", std::nullopt, std::nullopt, true, true},
      {"wide page", 1900, 800, 10'000'000, [](Platform& p) { p.view_x = 0, p.page.block = 64; }, "limit", std::nullopt, std::nullopt, true, true},
      {"pointer leaves after two steps", 600, 400, kLong,
       [](Platform& p) { p.after_post = [](Platform& q, int n) { if (n == 2) q.pointer_state.x = 5; }; }, "mouse", "MM", 3, false, false},
      {"pointer never there", 600, 400, kLong, [](Platform& p) { p.pointer_follows_warp = false; }, "mouse", "", 1, false, false},
      {"button held", 600, 400, kLong,
       [](Platform& p) { p.after_post = [](Platform& q, int n) { if (n == 1) q.pointer_state.mask = screen::kMaskButton1; }; }, "mouse", "M", 2, false, false},
      {"shift held", 600, 400, kLong,
       [](Platform& p) { p.after_post = [](Platform& q, int n) { if (n == 1) q.pointer_state.mask = screen::kMaskShift; }; }, "mouse", "M", 2, false, false},
      {"super held", 600, 400, kLong,
       [](Platform& p) { p.after_post = [](Platform& q, int n) { if (n == 1) q.pointer_state.mask = screen::kMaskMod4; }; }, "mouse", "M", 2, false, false},
      {"another process's window comes under the pointer", 600, 400, kLong,
       [](Platform& p) { p.after_post = [](Platform& q, int n) { if (n == 1) q.front.push_back({0, 0, 1920, 1080, 777}); }; }, "mouse", "M", 2, false, false},
      {"numlock and caps lock on", 600, 400, kLong, [](Platform& p) { p.pointer_state.mask = screen::kMaskMod2 | screen::kMaskLock; }, "end", std::nullopt, std::nullopt, true, true},
      {"input refused at step 3", 600, 400, kLong, [](Platform& p) { p.refuse_post_at = 3; }, "blocked", kRefusedNote, 3, true, true},
      {"input refused at once", 600, 400, kLong, [](Platform& p) { p.refuse_post_at = 1; }, "blocked", screen::kRefusedSuffix, 1, false, true},
      {"frame size changes", 600, 400, kLong, [](Platform& p) { p.shrink_after_post = 2; }, "lost", "ML", 2, true, true},
      {"animated scroll is joined after settling", 600, 400, kLong, [](Platform& p) { p.animate_ms = 200; }, "end", std::nullopt, std::nullopt, true, true},
};

class Scenario : public ::testing::TestWithParam<Case> {};

// Each scenario is its own test: the long ones stay well inside the time limit under sanitizers.
TEST_P(Scenario, StopsTraceAndGiveBack) {
  const Case& c = GetParam();
  {
    Platform p(c.width, c.height, c.length);
    // Calling an empty std::function throws, so rows without a setup skip it.
    if (c.setup) c.setup(p);
    const shell::Json r = screen::capture_scrolling(p.region(), p.selector(), p);
    const std::string detail = r["detail"];
    EXPECT_EQ(r["stop"], c.stop);
    if (c.detail) {
      EXPECT_EQ(detail, *c.detail);
    }
    if (c.screens) {
      EXPECT_EQ(r["screens"], *c.screens);
    }
    const Picture got = decoded(r);
    // The reported size has to agree with the PNG itself, not just with the stitched rows.
    EXPECT_EQ(got.width, r["width"].get<uint32_t>());
    EXPECT_EQ(got.height, r["height"].get<uint32_t>());
    // Holds for each stop in the table, early ones included. It is an ASSERT because the next line
    // indexes the list.
    ASSERT_EQ(p.restored.size(), 1u) << "windows shown again once";
    EXPECT_EQ(p.restored[0].size(), 1u);

    // The detail is the trace, optionally followed by a space and a note. Without a space, find
    // returns npos and the whole string is kept.
    const std::string trace = detail.substr(0, detail.find(' '));
    if (c.scrolled_back) {
      ASSERT_FALSE(p.posts.empty());
      // A single post returns all moved lines. Counting the "S" steps too would ask for more lines
      // than the page had moved, so the sum leaves them out.
      EXPECT_EQ(p.posts.back(), moved_lines(p.posts, trace)) << "scroll-back skips the steps where nothing moved";
    } else {
      for (int32_t n : p.posts) EXPECT_LT(n, 0) << "nothing scrolled back";
    }
    if (c.pointer_back) {
      // One warp goes to the probe point and one returns to (5, 5). When the user has taken over,
      // the second must not happen, which is why the other branch allows at most one.
      ASSERT_EQ(p.warps.size(), 2u);
      EXPECT_EQ(p.warps.back(), std::make_pair(5, 5));
    } else {
      EXPECT_LE(p.warps.size(), 1u) << "the pointer stays with the user";
    }
    // The length check keeps out the endless page, which also stops with "end" but neither reaches
    // its bottom nor is small enough to render here in full.
    if (std::string(c.stop) == "end" && c.length == kLong) {
      EXPECT_EQ(p.offset, 0u) << "back at the top";
      EXPECT_NE(trace.find("SS"), std::string::npos);
      EXPECT_TRUE(got == expected_page(p.view, p.view.max_offset())) << "stitched page differs";
    }
    if (std::string(c.name) == "narrow tall page") {
      EXPECT_EQ(got.height, 12'000u);
    }
    if (std::string(c.name) == "wide page") {
      // Whole rows under 12,000,000 pixels: 6,315 rows of 1900 make 11,998,500, and one more would
      // make 12,000,400.
      EXPECT_EQ(got.height, 12'000'000u / 1900);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ScrollCapture, Scenario, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // GoogleTest accepts letters, digits and underscores in these names, so other characters become
  // '_'. Two case names that differ only in such characters would collide. The cast is needed
  // because isalnum is undefined for negative char values.
  for (const char* ch = info.param.name; *ch; ++ch) name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
  return name;
});

TEST(ScrollCapture, VisibleAreaAnswersPostNothingAndLeaveThePointer) {
  // Each case takes away one condition for scrolling: the input, a foreign window at a probe
  // point, or any window at all. The answer is then the first frame with a note, not an error.
  struct VisibleCase {
    const char* name;
    std::function<void(Platform&)> setup;
    std::string note;
  };
  const std::vector<VisibleCase> cases = {
      {"no synthetic input", [](Platform& p) { p.input = false; }, screen::kNoInputNote},
      {"own window over every probe", [](Platform& p) { p.front.push_back({0, 0, 1920, 1080, Platform::kOwnPid}); }, "a Velto window covers the area"},
      {"no window under the area", [](Platform& p) { p.view_pid.reset(); }, "no window to scroll under the area"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Platform p(600, 400, kLong);
    c.setup(p);
    const shell::Json r = screen::capture_scrolling(p.region(), p.selector(), p);
    EXPECT_EQ(r["stop"], "blocked");
    EXPECT_EQ(r["screens"], 1);
    EXPECT_EQ(r["detail"], c.note);
    // The decision not to scroll has to fall before the first warp, otherwise the pointer would
    // jump for nothing.
    EXPECT_TRUE(p.posts.empty());
    EXPECT_TRUE(p.warps.empty());
    // The whole frame is expected, scroll bar included. Unlike in expected_page, no columns are
    // cut when nothing was joined.
    Picture want = p.view.render(0);
    for (size_t i = 3; i < want.rgba.size(); i += 4) want.rgba[i] = 255;
    EXPECT_TRUE(decoded(r) == want);
    EXPECT_EQ(p.restored.size(), 1u);
  }
}

TEST(ScrollCapture, ProbesInOrderPastOwnWindows) {
  Platform p(600, 400, kLong);
  // The centre of the 600 x 400 view. The small window covers cx - 5 to cx + 4, which is enough to
  // hide this one probe.
  const int32_t cx = p.view_x + 300, cy = p.view_y + 200;
  p.front.push_back({cx - 5, cy - 5, 10, 10, Platform::kOwnPid});  // only the centre is ours
  screen::capture_scrolling(p.region(), p.selector(), p);
  ASSERT_FALSE(p.warps.empty());
  // The next probe keeps the column and moves up to a quarter of the height, 400 / 4 = 100.
  EXPECT_EQ(p.warps[0], std::make_pair(cx, p.view_y + 100));
}

TEST(ScrollCapture, SettlingStopsAtTheDeadline) {
  Platform p(600, 400, 10'000'000);
  // The picture keeps changing, so two equal frames cannot end the settling and its deadline has
  // to.
  p.blink = true;
  // Ends the run after the second post. The two posts needed for the measurement exist by then,
  // and the very long page is not scrolled further.
  p.after_post = [](Platform& q, int n) { if (n == 2) q.pointer_state.x = 5; };
  const shell::Json r = screen::capture_scrolling(p.region(), p.selector(), p);
  ASSERT_GE(p.post_times.size(), 2u);
  // The gap between two posts contains one full settling. It may overrun 500 by up to 60, since
  // the deadline can pass while the driver waits between looks. The extra 1 makes 560 itself
  // acceptable under the strict comparison.
  const uint64_t settled = p.post_times[1] - p.post_times[0];
  EXPECT_GE(settled, 500u);
  EXPECT_LT(settled, 500u + 60u + 1u);
  EXPECT_EQ(r["stop"], "mouse");
}

TEST(ScrollCapture, FailuresBeforeTheSteps) {
  {
    Platform p(600, 400, kLong);
    // A partial failure: "main" is already hidden when the error text is returned, so the caller
    // has both a window to bring back and an error to raise.
    p.hide_outcome = {{{"main", 11}}, std::string("Velto could not hide a capture window. Try the screenshot again.")};
    EXPECT_THROW(
        try { screen::capture_scrolling(p.region(), p.selector(), p); } catch (const shell::CommandError& e) {
          // The text is checked here and the exception thrown on, so that EXPECT_THROW still sees
          // its type.
          EXPECT_STREQ(e.what(), "Velto could not hide a capture window. Try the screenshot again.");
          throw;
        },
        shell::CommandError);
    ASSERT_EQ(p.restored.size(), 1u);
    EXPECT_EQ(p.restored[0][0].label, "main") << "the windows hidden so far come back";
  }
  {
    Platform p(600, 400, kLong);
    // Fails after the scrolling is over. The capture is lost to the error, but the page must
    // already be back at its top.
    p.restore_failure = "Could not restore Velto's panel. Open Velto from its menu bar icon.";
    EXPECT_THROW(screen::capture_scrolling(p.region(), p.selector(), p), shell::CommandError);
    EXPECT_EQ(p.offset, 0u) << "scrolled back even so";
  }
  {
    Platform p(600, 400, kLong);  // the flag was released by every failure above
    EXPECT_EQ(screen::capture_scrolling(p.region(), p.selector(), p)["stop"], "end");
  }
  const std::vector<std::pair<screen::CaptureRegion, const char*>> bad = {
      {{0, 0, 0.5, 10}, "Selection is empty"},
      {{5000, 5000, 10, 10}, "The selection is outside the screen"},
  };
  for (const auto& [region, text] : bad) {
    Platform p(600, 400, kLong);
    try {
      screen::capture_scrolling(region, p.selector(), p);
      // Reached when no exception came. Without it a call that wrongly succeeds would pass
      // unnoticed.
      ADD_FAILURE() << text;
    } catch (const shell::CommandError& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
  Platform p(600, 400, kLong);
  try {
    // An empty placement stands for a selector that has gone away, which is reported with a text
    // of its own.
    screen::capture_scrolling(p.region(), [] { return std::optional<screen::WindowPlacement>(); }, p);
    ADD_FAILURE();
  } catch (const shell::CommandError& e) {
    EXPECT_STREQ(e.what(), "The selection window was closed");
  }
}

TEST(ScrollCapture, OneSessionAtATime) {
  Platform first(600, 400, kLong);
  // The first promise tells the main thread that the session is inside its first post, the second
  // lets that session continue. Together they hold the session open without relying on timing.
  std::promise<void> entered, release;
  auto released = release.get_future();
  first.after_post = [&](Platform&, int n) {
    // The hook runs after later posts too, and a second set_value would throw.
    if (n != 1) return;
    entered.set_value();
    // Bounded, so that a failed assertion on the main thread does not leave the worker waiting for
    // good.
    released.wait_for(std::chrono::seconds(10));
  };
  // Destroying this future waits for the worker. The platform and the promises are declared
  // earlier, so they outlive the thread that uses them even when an ASSERT returns early.
  auto running = std::async(std::launch::async, [&] { return screen::capture_scrolling(first.region(), first.selector(), first); });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  for (int i = 0; i < 2; ++i) {  // a refusal leaves the flag set
    Platform second(600, 400, kLong);
    try {
      screen::capture_scrolling(second.region(), second.selector(), second);
      ADD_FAILURE() << "second session ran";
    } catch (const shell::CommandError& e) {
      EXPECT_STREQ(e.what(), screen::kBusyText);
    }
    // A refused session must not touch anything: it neither scrolls nor runs the restore step,
    // which would interfere with the windows of the running one.
    EXPECT_TRUE(second.posts.empty());
    EXPECT_TRUE(second.restored.empty());
  }
  release.set_value();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(running.get()["stop"], "end");
  Platform third(600, 400, kLong);
  EXPECT_EQ(screen::capture_scrolling(third.region(), third.selector(), third)["stop"], "end");
}

TEST(ScrollCapture, PngBudget) {
  // 10,000 rows * 4,800,000 / 6,000,000 = 8,000, and 95% of that is 7,600. The margin is there
  // because the size does not shrink exactly with the rows. In the second call the same sum gives
  // under 5 rows, and the floor of 64 applies.
  EXPECT_EQ(screen::png_budget_rows(10'000, 6'000'000), 7'600u);
  EXPECT_EQ(screen::png_budget_rows(100, 100'000'000), 64u);

  // A noisy page too big for the budget is cut until its PNG fits.
  Platform p(1000, 600, 10'000'000, 0, 0, 1);
  p.rows_per_notch = 63;
  const shell::Json r = screen::capture_scrolling(p.region(), p.selector(), p);
  // The limit applies to the PNG bytes. The Base64 text is a third longer, so it is decoded before
  // measuring.
  const auto png = testpng::from_base64(r["pngBase64"].get<std::string>());
  EXPECT_LE(png.size(), 4'800'000u);
  EXPECT_EQ(r["stop"], "limit");
  EXPECT_EQ(testpng::header(png).colour, 2) << "RGB";
}

// The window rules the shell runs on its main thread.
struct FakeWindows final : screen::AppWindowOps {
  // A window as the rules see it. The native handle tells a window from a later one with the same
  // label, and stays_visible models a window that ignores hide.
  struct W {
    std::string label;
    bool visible;
    std::optional<uintptr_t> native;
    bool stays_visible = false;
  };
  std::vector<W> list;
  std::vector<std::string> shown;
  // The pointer goes into the vector and is good until the list changes. is_visible and hide
  // expect a label taken from the list, while native also answers for an unknown one.
  W* find(const std::string& l) {
    for (auto& w : list)
      if (w.label == l) return &w;
    return nullptr;
  }
  std::vector<std::string> labels() override {
    std::vector<std::string> v;
    for (auto& w : list) v.push_back(w.label);
    return v;
  }
  bool is_visible(const std::string& l) override { return find(l)->visible; }
  void hide(const std::string& l) override {
    if (!find(l)->stays_visible) find(l)->visible = false;
  }
  std::optional<uintptr_t> native(const std::string& l) override {
    W* w = find(l);
    return w ? w->native : std::nullopt;
  }
  // Just records the order of the calls. The visible flag is left as it was, so the tests read
  // shown instead.
  void show(const std::string& l) override { shown.push_back(l); }
};

TEST(ScrollCapture, HideAndRestoreRules) {
  FakeWindows ws;
  ws.list = {{"main", true, 1}, {"region", true, 2}, {"overlay", false, 3}, {"live", true, 4}};
  auto out = screen::hide_app_windows(ws);
  EXPECT_FALSE(out.failure);
  ASSERT_EQ(out.hidden.size(), 2u);  // the selector hides but is not put back; invisible ones are left
  EXPECT_EQ(out.hidden[0].label, "main");
  EXPECT_EQ(out.hidden[1].label, "live");
  EXPECT_FALSE(ws.find("region")->visible);

  // The label still matches but the handle is now 99 instead of 4, so this is a different window
  // from the one that was hidden. Skipping it is not a failure.
  ws.find("live")->native = 99;  // recreated meanwhile: not shown
  EXPECT_FALSE(screen::restore_app_windows(ws, out.hidden));
  EXPECT_EQ(ws.shown, std::vector<std::string>{"main"});
  // Restoring empties the list, so a second call with it would not show the windows again.
  EXPECT_TRUE(out.hidden.empty());

  FakeWindows stuck;
  stuck.list = {{"main", true, 1}, {"live", true, 4, true}, {"other", true, 5}};
  out = screen::hide_app_windows(stuck);
  EXPECT_EQ(out.failure, "Velto could not hide a capture window. Try the screenshot again.");
  // The failure comes together with the hidden entries, since the caller needs them to undo a
  // half-finished hide.
  EXPECT_EQ(out.hidden.size(), 2u);

  FakeWindows bare;
  // A handle of 0 makes "main" impossible to restore. The error must not keep "live" from being
  // shown.
  bare.list = {{"main", true, 0}, {"live", true, 4}};
  out = screen::hide_app_windows(bare);
  EXPECT_EQ(screen::restore_app_windows(bare, out.hidden), "Could not restore Velto's panel. Open Velto from its menu bar icon.");
  EXPECT_EQ(bare.shown, std::vector<std::string>{"live"}) << "every window is tried, last hidden first";
}

}  // namespace
