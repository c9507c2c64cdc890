/*
 * Checks who may begin, read, check and clear the pending screenshot request, and in which order
 * the selector window is opened and revealed. The request tests each make their own state, put a
 * request in it directly or through begin, then call the functions with a window label. Refusals
 * arrive as thrown command errors, which a helper turns into text, so the exact wording of each
 * message is part of what is tested. The window tests run the open and reveal functions on a fake
 * shell that logs its steps and can fail at a chosen one.
 */
#include "screen/selector_request.hpp"
#include "screen/selector_window.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using screen::SelectorRequest;
using screen::SelectorRequestsState;

namespace {

const std::string kUuid = "123e4567-e89b-12d3-a456-426614174000";
const SelectorRequest kFirst{"session-1", kUuid};
// Same session as kFirst, and a request id that differs in the last digit alone, so telling the
// two apart depends on the request id being compared.
const SelectorRequest kSecond{"session-1", "123e4567-e89b-12d3-a456-426614174001"};

// Runs f and gives the text of the command error it throws, or an empty string if it returns
// normally; tables therefore use "" for "must succeed". Any other exception type passes through
// and fails the test.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const shell::CommandError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// Runs all four operations under each label. "main" may begin and clear, "region" may read, check
// and clear, and other labels are refused everywhere, with a different message for clear than for
// the rest.
TEST(SelectorRequest, CallerLabelGating) {
  const std::string not_here = "Screenshot request is not available to this window.";
  const std::string cannot_clear = "Window cannot clear screenshot requests.";
  struct Case {
    const char* caller;
    std::string begin, current, check, clear;
  } cases[] = {
      {"main", "", not_here, not_here, ""},
      {"region", not_here, "", "", ""},
      {"other", not_here, not_here, not_here, cannot_clear},
      {"Main", not_here, not_here, not_here, cannot_clear},  // exact text
      {"", not_here, not_here, not_here, cannot_clear},
  };
  for (const auto& c : cases) {
    SelectorRequestsState state;
    state.lock()->pending = kFirst;  // begin must refuse even with a request pending or none
    EXPECT_EQ(failure([&] { screen::begin_region_request(state, c.caller, false, kSecond); }), c.begin) << c.caller;
    // Needed because begin from "main" has just replaced the request with kSecond. Without this
    // reset, clearing kFirst would match nothing, and the request would still be there when the
    // last expectation wants it gone.
    state.lock()->pending = kFirst;
    EXPECT_EQ(failure([&] { screen::current_region_request(state, c.caller); }), c.current) << c.caller;
    EXPECT_EQ(failure([&] { screen::check_region_request(state, c.caller, kFirst); }), c.check) << c.caller;
    EXPECT_EQ(failure([&] { screen::clear_region_request(state, c.caller, kFirst); }), c.clear) << c.caller;
    // a refused clear leaves the request in place
    EXPECT_EQ(state.lock()->pending.has_value(), !c.clear.empty()) << c.caller;
  }
  SelectorRequestsState empty;
  EXPECT_EQ(failure([&] { screen::begin_region_request(empty, "region", false, kFirst); }), not_here);
  EXPECT_FALSE(empty.lock()->pending);
}

// Both parts follow the same rule: ASCII letters, digits and hyphens, not empty, and not too long.
// The 36 characters of kUuid pass and 37 are refused, which fixes the limit from both sides.
TEST(SelectorRequest, IdentityTable) {
  const std::string bad = "Invalid screenshot request identity.";
  struct Case {
    std::string session, request, want;
  } cases[] = {
      {"s", kUuid, ""},
      {kUuid, kUuid, ""},
      {"AZaz09-", "x", ""},
      {std::string(37, 'a'), kUuid, bad},
      {"", kUuid, bad},
      {"a_b", kUuid, bad},
      {"a b", kUuid, bad},
      {"caf\xc3\xa9", kUuid, bad},  // é
      {"ok", std::string(37, '1'), bad},
      {"ok", "", bad},
      {"ok", "a_b", bad},
      {"ok", "a\x01", bad},
  };
  for (const auto& c : cases) {
    SelectorRequestsState state;
    // Starting from a stored request, not an empty state, shows that a refused begin neither saves
    // the bad identity nor drops the earlier one.
    state.lock()->pending = kSecond;
    EXPECT_EQ(failure([&] { screen::begin_region_request(state, "main", false, {c.session, c.request}); }), c.want)
        << c.session << " / " << c.request;
    // nothing stored on failure; stored as given on success
    const SelectorRequest want = c.want.empty() ? SelectorRequest{c.session, c.request} : kSecond;
    EXPECT_EQ(*state.lock()->pending, want);
  }
}

TEST(SelectorRequest, BeginRefusedWhileASelectorWindowExists) {
  SelectorRequestsState state;
  // the window check comes before the identity check
  EXPECT_EQ(failure([&] { screen::begin_region_request(state, "main", true, {"", ""}); }),
            "Close the existing screenshot selector before starting another request.");
  EXPECT_FALSE(state.lock()->pending);
}

// Follows one state through its life, so the order of the steps matters: nothing pending, kFirst
// replaced by kSecond, a clear that names the wrong request, then the real clear. A check with
// nothing pending gives the same message as a check for a replaced request.
TEST(SelectorRequest, ReplaceCheckAndClear) {
  SelectorRequestsState state;
  EXPECT_EQ(screen::current_region_request(state, "region"), nullptr);
  const std::string earlier = "This preview belongs to an earlier request. Retake it for the current session.";
  EXPECT_EQ(failure([&] { screen::check_region_request(state, "region", kFirst); }), earlier);

  screen::begin_region_request(state, "main", false, kFirst);
  screen::begin_region_request(state, "main", false, kSecond);  // replaces
  EXPECT_EQ(failure([&] { screen::check_region_request(state, "region", kFirst); }), earlier);
  // The request id is right and the session is wrong, so both fields have to match.
  EXPECT_EQ(failure([&] { screen::check_region_request(state, "region", {"session-2", kSecond.request_id}); }), earlier);
  EXPECT_EQ(failure([&] { screen::check_region_request(state, "region", kSecond); }), "");
  // reading and checking do not clear
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(screen::current_region_request(state, "region"),
              (shell::Json{{"sessionId", "session-1"}, {"requestId", kSecond.request_id}}));

  screen::clear_region_request(state, "region", kFirst);  // another request: no-op, still succeeds
  EXPECT_EQ(*state.lock()->pending, kSecond);
  screen::clear_region_request(state, "main", kSecond);
  EXPECT_FALSE(state.lock()->pending);
  screen::clear_region_request(state, "main", kSecond);  // nothing pending: still succeeds
  EXPECT_EQ(screen::current_region_request(state, "region"), nullptr);
  EXPECT_FALSE(state.poisoned());  // refusals are thrown after the lock is released
}

// Destroying the selector sends the pending request's identity once. With nothing pending it sends
// nothing, so the second call after a send stays silent.
TEST(SelectorRequest, SelectorDestroyed) {
  SelectorRequestsState state;
  std::vector<shell::Json> sent;
  auto emit = [&](const shell::Json& payload) { sent.push_back(payload); };
  screen::on_selector_destroyed(state, emit);
  EXPECT_TRUE(sent.empty());

  state.lock()->pending = kFirst;
  // Starts as false so that the expectation below also fails if the callback is never run.
  bool lock_free_when_sent = false;
  screen::on_selector_destroyed(state, [&](const shell::Json& payload) {
    lock_free_when_sent = state.try_lock().owns_lock() && !state.try_lock()->pending;
    emit(payload);
  });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (shell::Json{{"sessionId", "session-1"}, {"requestId", kUuid}}));
  EXPECT_TRUE(lock_free_when_sent);  // cleared before the event, and no lock held while sending
  screen::on_selector_destroyed(state, emit);
  EXPECT_EQ(sent.size(), 1u);
}

// Each call uses a label that is allowed to make it, so the lock is what refuses it. The
// operations report the poisoned lock as an error, while the destroyed handler must neither throw
// nor send: it is called without failure() around it, so a throw would fail the test.
TEST(SelectorRequest, PoisonedLock) {
  SelectorRequestsState state;
  state.lock()->pending = kFirst;
  state.poison_for_test();
  const std::string unavailable = "Screenshot request is unavailable";
  EXPECT_EQ(failure([&] { screen::begin_region_request(state, "main", false, kSecond); }), unavailable);
  EXPECT_EQ(failure([&] { screen::current_region_request(state, "region"); }), unavailable);
  EXPECT_EQ(failure([&] { screen::check_region_request(state, "region", kFirst); }), unavailable);
  EXPECT_EQ(failure([&] { screen::clear_region_request(state, "main", kFirst); }), unavailable);
  // label checks still come first
  EXPECT_EQ(failure([&] { screen::current_region_request(state, "main"); }),
            "Screenshot request is not available to this window.");
  int sent = 0;
  screen::on_selector_destroyed(state, [&](const shell::Json&) { ++sent; });
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(*state.lock()->pending, kFirst);  // unchanged
}

TEST(SelectorRequest, ReadFromJson) {
  auto r = screen::selector_request_from_json({{"sessionId", "a"}, {"requestId", "b"}, {"extra", 1}});
  EXPECT_EQ(r, (SelectorRequest{"a", "b"}));
  // texts are read as they are; only begin checks them
  EXPECT_EQ(screen::selector_request_from_json({{"sessionId", ""}, {"requestId", "x y"}}), (SelectorRequest{"", "x y"}));
  // In turn: null, a string, an array, an object without requestId, and a requestId that is a
  // number.
  for (const shell::Json& bad : {shell::Json(nullptr), shell::Json("a"), shell::Json::array(), shell::Json{{"sessionId", "a"}},
                                 shell::Json{{"sessionId", "a"}, {"requestId", 5}}}) {
    // Caught by hand because failure() handles command errors, while a malformed value is reported
    // as std::invalid_argument.
    try {
      screen::selector_request_from_json(bad);
      ADD_FAILURE() << bad.dump();
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("struct SelectorRequest"), std::string::npos) << e.what();
    }
  }
}

// ---- Opening and revealing the window, over a fake shell ----

namespace {

// Stands in for the real shell and keeps just enough state for the open and reveal functions to
// branch on. The two exists queries are not logged, so they don't appear in the expected call
// lists.
struct FakeShell : screen::SelectorShell {
  bool main = true, selector = false, realized = true;
  std::optional<screen::ShellMonitor> monitor = screen::ShellMonitor{{0, 0, 3024, 1964}, 2};
  std::string fail_on;  // the operation that throws
  std::vector<std::string> calls;
  std::optional<screen::SelectorWindowSettings> built;
  bool focusable = true;

  // Logs the name before throwing, so a failed operation is the last entry of the list unless the
  // caller goes on to clean up.
  void step(const std::string& name) {
    calls.push_back(name);
    if (name == fail_on) throw shell::CommandError(name + " failed");
  }
  bool selector_exists() override { return selector; }
  bool main_exists() override { return main; }
  std::optional<screen::ShellMonitor> main_monitor() override {
    step("monitor");
    return monitor;
  }
  void build_selector(const screen::SelectorWindowSettings& settings) override {
    // Comes before the assignments, so a failed build leaves no window and no saved settings.
    step("build");
    built = settings;
    selector = true;
  }
  // Throws on every call, after marking the window gone. A caller that let this error out would
  // hide the one that made it close the window, and the case that expects "protect failed" would
  // break.
  void close_selector() override {
    calls.push_back("close");
    selector = false;
    throw shell::CommandError("close failed too");  // ignored
  }
  void hide_selector() override { step("hide"); }
  void protect_selector() override { step("protect"); }
  void set_selector_focusable(bool f) override {
    step(f ? "focusable" : "unfocusable");
    focusable = f;
  }
  void show_selector() override { step("show"); }
  void focus_selector() override { step("focus"); }
  bool raise_selector_without_focus() override {
    step("raise");
    // False plays a window that is not realized yet, which open reports as kSelectorNotCreatedYet.
    return realized;
  }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(SelectorWindow, OpensOverTheMainWindowsMonitorInLogicalUnits) {
  FakeShell shell;
  screen::open_region_selector(shell);
  // Protection has to precede the raise, and the window is built with visible off, so content
  // protection is set before the selector is revealed.
  EXPECT_EQ(shell.calls, (Calls{"monitor", "build", "protect", "unfocusable", "raise"}));
  ASSERT_TRUE(shell.built);
  const auto& settings = *shell.built;
  EXPECT_EQ(settings.label, "region");
  EXPECT_EQ(settings.page, "overlay.html");
  EXPECT_EQ(settings.title, "Velto — select area");
  EXPECT_EQ(settings.x, 0);
  EXPECT_EQ(settings.y, 0);
  // Physical pixels divided by the monitor's scale: 3024 / 2 = 1512, and 1964 / 2 = 982 for the
  // height.
  EXPECT_EQ(settings.width, 1512);
  EXPECT_EQ(settings.height, 982);
  EXPECT_FALSE(settings.resizable || settings.visible || settings.decorations || settings.shadow || settings.focused || settings.focusable);
  EXPECT_TRUE(settings.transparent && settings.always_on_top && settings.content_protected);

  // a second call re-presents the same window: nothing is built or moved
  shell.calls.clear();
  screen::open_region_selector(shell);
  EXPECT_EQ(shell.calls, (Calls{"hide", "protect", "unfocusable", "raise"}));
}

TEST(SelectorWindow, LogicalPlaceOfAMonitorAwayFromTheOrigin) {
  // Position is scaled like size, and a negative origin keeps its sign: -1920 / 1.5 = -1280, 300 /
  // 1.5 = 200, 1920 / 1.5 = 1280, 1080 / 1.5 = 720.
  auto settings = screen::selector_window_settings({{-1920, 300, 1920, 1080}, 1.5});
  EXPECT_EQ(settings.x, -1280);
  EXPECT_EQ(settings.y, 200);
  EXPECT_EQ(settings.width, 1280);
  EXPECT_EQ(settings.height, 720);
}

// The call lists are compared whole, so they also prove that nothing ran after the failing step
// except the expected close. If protection fails, a window built by this call is closed, while one
// that was there before is left, already hidden. A window that is not realized yet is left too,
// although open reports an error.
TEST(SelectorWindow, OpenFailures) {
  struct Case {
    const char* name;
    std::function<void(FakeShell&)> setup;
    std::string want;
    Calls calls;
    bool selector_left;
  } cases[] = {
      {"no main window", [](FakeShell& s) { s.main = false; }, "Velto window not found", {}, false},
      {"on no monitor", [](FakeShell& s) { s.monitor.reset(); }, "No monitor found for the Velto window", {"monitor"}, false},
      {"monitor query", [](FakeShell& s) { s.fail_on = "monitor"; }, "monitor failed", {"monitor"}, false},
      {"build", [](FakeShell& s) { s.fail_on = "build"; }, "build failed", {"monitor", "build"}, false},
      {"protection closes the new window", [](FakeShell& s) { s.fail_on = "protect"; }, "protect failed",
       {"monitor", "build", "protect", "close"}, false},
      {"not realized", [](FakeShell& s) { s.realized = false; }, screen::kSelectorNotCreatedYet,
       {"monitor", "build", "protect", "unfocusable", "raise"}, true},
      {"existing: hide fails", [](FakeShell& s) { s.selector = true, s.fail_on = "hide"; }, "hide failed", {"hide"}, true},
      {"existing: protection fails", [](FakeShell& s) { s.selector = true, s.fail_on = "protect"; }, "protect failed",
       {"hide", "protect"}, true},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    c.setup(shell);
    EXPECT_EQ(failure([&] { screen::open_region_selector(shell); }), c.want) << c.name;
    EXPECT_EQ(shell.calls, c.calls) << c.name;
    EXPECT_EQ(shell.selector, c.selector_left) << c.name;
  }
}

// With the keyboard the window is made focusable, shown and focused; without it, it is made
// unfocusable and raised. Protection is applied again first in both cases, and a missing window is
// refused before any step is logged.
TEST(SelectorWindow, RevealWithAndWithoutKeyboard) {
  FakeShell shell;
  EXPECT_EQ(failure([&] { screen::reveal_region_selector(shell, false); }), "Screenshot selector was closed");
  EXPECT_TRUE(shell.calls.empty());
  shell.selector = true;
  screen::reveal_region_selector(shell, true);
  EXPECT_EQ(shell.calls, (Calls{"protect", "focusable", "show", "focus"}));
  EXPECT_TRUE(shell.focusable);
  shell.calls.clear();
  screen::reveal_region_selector(shell, false);
  EXPECT_EQ(shell.calls, (Calls{"protect", "unfocusable", "raise"}));
  EXPECT_FALSE(shell.focusable);
  shell.calls.clear();
  shell.fail_on = "show";
  EXPECT_EQ(failure([&] { screen::reveal_region_selector(shell, true); }), "show failed");
  // The failed show ends the sequence: focus is not tried, and the window is not closed.
  EXPECT_EQ(shell.calls, (Calls{"protect", "focusable", "show"}));
}
