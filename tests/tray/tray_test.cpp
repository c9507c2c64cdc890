/*
 * Checks what the tray's menu items, icon clicks and Quit do, by running the handlers against a
 * fake program and comparing its log. Window calls, emitted events and exits land in one shared
 * log, so their order is tested as well as their content. Quit depends on a moment kept in
 * ManagedQuitRequest: a Quit less than five seconds after the previous one exits, and otherwise a
 * running capture makes it ask first. The clock is moved by hand, so no test waits for real time
 * to pass.
 */
#include "app/tray.hpp"

#include <gtest/gtest.h>

#include "fake_windows.hpp"

using namespace velto;
using namespace std::chrono_literals;
using tray_test::FakeWindowSet;

namespace {

// The program as the tray's handlers see it: a clock the test moves, a capture switch, and a log of
// windows, events and exits in the order they happen.
struct FakeTray : TrayTarget {
  FakeWindowSet set;
  ManagedWindowPrivacy privacy;
  ManagedQuitRequest quit;
  Instant clock{1000s};
  bool capturing = false;
  int capture_asks = 0;
  // An alias of the set's log, which puts window calls and tray events in one sequence. It must be
  // declared after set, since members are initialised in declaration order.
  std::vector<std::string>& log = set.log;

  FakeTray() { set.add("main"); }
  // Runs the program's own function on the fake windows, so the tests also cover its privacy step
  // and its call order.
  void show_main_window() override { velto::show_main_window(privacy, set); }
  std::optional<std::string> emit_tray_action(std::string_view id) override {
    log.push_back("emit velto:tray " + std::string(id));
    return std::nullopt;
  }
  std::optional<std::string> emit_confirm_quit() override {
    log.push_back("emit velto:confirm-quit");
    return "nobody listens";  // dropped
  }
  void exit(int code) override { log.push_back("exit " + std::to_string(code)); }
  bool capture_in_progress() override {
    ++capture_asks;
    // Asked with the QuitRequest lock free.
    EXPECT_TRUE(quit.try_lock().owns_lock());
    return capturing;
  }
  Instant now() override { return clock; }
  ManagedQuitRequest& quit_request() override { return quit; }
  // Empties the log as it hands it over, so each step of a sequence sees only its own entries.
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;
const Log kShown = {"main.show", "main.unminimize", "main.focus"};
Log shown_then(std::string event) {
  Log l = kShown;
  l.push_back(std::move(event));
  return l;
}

TEST(TrayMenu, TenItemsInOrder) {
  auto items = tray_menu_items("1.4.2");
  struct Want {
    bool separator;
    const char* id;
    const char* text;
    bool enabled;
  };
  const Want want[] = {
      {false, "version", "Velto 1.4.2", false},
      {true, "", "", false},
      {false, "show", "Open Velto", true},
      {false, "new-session", "New session\xE2\x80\xA6", true},
      {false, "history", "Past sessions", true},
      {true, "", "", false},
      {false, "web", "Velto on the web", true},
      {false, "settings", "Settings", true},
      {true, "", "", false},
      {false, "quit", "Quit Velto", true},
  };
  ASSERT_EQ(items.size(), std::size(want));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(items[i].separator, want[i].separator);
    // For a separator only the flag is compared; its id, text and enabled state are left open.
    if (want[i].separator) continue;
    EXPECT_EQ(items[i].id, want[i].id);
    EXPECT_EQ(items[i].text, want[i].text);
    EXPECT_EQ(items[i].enabled, want[i].enabled);
  }
}

TEST(TrayMenu, EachItemDoesItsOwnThing) {
  struct Case {
    const char* id;
    Log want;
  };
  // The last three ids do nothing: the version line is only a label, "History" shows that ids
  // match by exact case, and an empty id is ignored like an unknown one.
  const Case cases[] = {
      {"show", kShown},
      {"new-session", shown_then("emit velto:tray new-session")},
      {"history", shown_then("emit velto:tray history")},
      {"settings", shown_then("emit velto:tray settings")},
      {"web", {"emit velto:tray web"}},
      {"version", {}},
      {"History", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    FakeTray t;
    auto& main = *t.set.list[0];
    // Starting hidden and minimized makes both show and unminimize leave a visible trace.
    main.visible = false;
    main.minimized = true;
    handle_tray_menu_event(t, c.id);
    EXPECT_EQ(t.take(), c.want);
    bool brought_forward = !c.want.empty() && c.want[0] == "main.show";
    EXPECT_EQ(main.visible, brought_forward) << "\"web\" and the others leave the window alone";
    EXPECT_EQ(main.minimized, !brought_forward);
    EXPECT_EQ(main.focused, brought_forward);
  }
}

TEST(TrayMenu, BringingTheMainWindowForwardReappliesPrivacy) {
  FakeTray t;
  // Only the flag is stored here; the window stays unprotected until it is brought forward.
  t.privacy.lock()->shield.store(true);
  handle_tray_menu_event(t, "show");
  EXPECT_TRUE(t.set.list[0]->prot);
}

TEST(TrayMenu, WithoutAMainWindowTheEventsStillGo) {
  FakeTray t;
  t.set.list.clear();
  handle_tray_menu_event(t, "history");
  EXPECT_EQ(t.take(), Log{"emit velto:tray history"});
}

TEST(TrayIcon, OnlyALeftClickReleaseBringsTheWindowForward) {
  using K = TrayIconEvent::Kind;
  using B = TrayIconEvent::Button;
  struct Case {
    TrayIconEvent ev;
    bool shows;
  };
  // Every row that shows nothing differs from the first row in exactly one field, so kind, button
  // and the final flag are each proved to matter.
  const Case cases[] = {
      {{K::Click, B::Left, true}, true},        {{K::Click, B::Left, false}, false},
      {{K::Click, B::Right, true}, false},      {{K::Click, B::Middle, true}, false},
      {{K::DoubleClick, B::Left, true}, false}, {{K::Enter, B::Left, true}, false},
      {{K::Move, B::Left, true}, false},        {{K::Leave, B::Left, true}, false},
  };
  for (const auto& c : cases) {
    FakeTray t;
    t.set.list[0]->visible = false;
    handle_tray_icon_event(t, c.ev);
    EXPECT_EQ(t.take(), c.shows ? kShown : Log{});
  }
}

// Quit: a sequence of (seconds after the first Quit, capturing) and what each step does.
TEST(TrayQuit, DecisionTable) {
  struct Step {
    // Measured from the start of the case, not from the step before, and in nanoseconds so that
    // the edge of the five seconds can be hit exactly.
    std::chrono::nanoseconds at;
    bool capturing;
    Log want;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Log ask = shown_then("emit velto:confirm-quit");
  const Log quit = {"exit 0"};
  // Every Quit replaces the stored moment, including one that only asks. In the 0, 6, 9 case the
  // second comes 6 s after the first, so it asks and stores 6; the third is 3 s after that and
  // exits. The limit itself is excluded: a gap of 5 s asks, 1 ns less exits.
  const Case cases[] = {
      {"no capture exits at once", {{0s, false, quit}}},
      {"a capture asks once", {{0s, true, ask}}},
      {"again after 3 s exits", {{0s, true, ask}, {3s, true, quit}}},
      {"after 6 s asks again, then 3 s later exits", {{0s, true, ask}, {6s, true, ask}, {9s, true, quit}}},
      {"exactly 5.0 s is not confirmed", {{0s, true, ask}, {5s, true, ask}}},
      {"4.999999999 s is confirmed", {{0s, true, ask}, {5s - 1ns, true, quit}}},
      {"a Quit with no capture stores its moment too", {{0s, false, quit}, {1s, true, quit}}},
      {"a clock that went back counts as no time", {{0s, true, ask}, {-10s, true, quit}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTray t;
    Instant start = t.clock;
    for (const auto& s : c.steps) {
      t.clock = start + s.at;
      t.capturing = s.capturing;
      handle_tray_menu_event(t, "quit");
      EXPECT_EQ(t.take(), s.want);
      // Holds for steps that ask and steps that exit, and also when the clock went back: at -10 s
      // the stored moment becomes 990 s.
      EXPECT_EQ(t.quit.lock()->last_quit, t.clock);
    }
  }
}

TEST(TrayQuit, TheCaptureIsAskedOnlyWhenNotConfirmed) {
  FakeTray t;
  t.capturing = true;
  handle_tray_menu_event(t, "quit");
  // One second is inside the confirmation window, so the second Quit exits on time alone and the
  // capture count stays at one.
  t.clock += 1s;
  handle_tray_menu_event(t, "quit");
  EXPECT_EQ(t.capture_asks, 1);
}

TEST(TrayQuit, PoisonedLocksAreIgnored) {
  FakeTray t;
  t.quit.poison_for_test();
  struct Capture {
    bool slot = true;
  };
  // Poisoned as well, to show that the slot is still read: if poison counted as no capture, the
  // first decision below would be Exit.
  shell::Managed<Capture> capture;
  capture.poison_for_test();
  auto check = [&] { return capture_slot_taken(capture, [](const Capture& c) { return c.slot; }); };
  EXPECT_EQ(decide_quit(t.quit, t.clock, check), QuitAction::AskToConfirm);
  // Exits because the first call stored its moment in spite of the poisoned lock.
  EXPECT_EQ(decide_quit(t.quit, t.clock + 2s, check), QuitAction::Exit);
  capture.lock()->slot = false;
  // Ten seconds is too late to confirm, so this Exit comes from the slot just cleared.
  EXPECT_EQ(decide_quit(t.quit, t.clock + 10s, check), QuitAction::Exit);
}

}  // namespace
