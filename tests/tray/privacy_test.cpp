/*
 * Drives the window privacy functions against fake windows and checks both what they report and
 * what they did to each window. A test arranges windows and scripted failures, then either calls
 * set_window_privacy, which stores the two flags, applies them and throws on failure, or runs
 * apply_privacy_to_all_windows, which works from the flags already stored. Results are read back
 * as status JSON or straight from the fakes' fields. Throughout, region is the selector: it wants
 * exclusion whatever the shield flag says, while main follows the flag.
 */
#include "app/privacy.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "fake_windows.hpp"

using namespace velto;
using tray_test::FakeWindow;
using tray_test::FakeWindowSet;

namespace {

// A call that does not throw yields "(no error)", so a missing rejection shows up as a text
// mismatch. Exceptions of other types pass through and fail the test.
std::string rejection(const std::function<void()>& f) {
  try {
    f();
  } catch (const shell::CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

struct Privacy : ::testing::Test {
  ManagedWindowPrivacy privacy;
  FakeWindowSet set;
  std::string status() { return window_privacy_status(privacy, set).dump(); }
};

TEST_F(Privacy, AtLaunchMainIsOffAndTheSelectorExcluded) {
  // The selector comes first in the shell's order; the status is sorted by label.
  set.add("region");
  set.add("main");
  apply_privacy_to_all_windows(privacy, set);
  EXPECT_EQ(status(), R"({"platform":"linux","temporaryCapture":false,"windows":[)"
                      R"({"label":"main","requested":false,"mode":"off","error":null},)"
                      R"({"label":"region","requested":true,"mode":"excluded","error":null}]})");
  // The fake set keeps the order of add, so list[0] is region here, although the status lists main
  // first.
  EXPECT_FALSE(set.list[0]->skip) << "hidden from the taskbar only when asked";
  EXPECT_TRUE(set.list[0]->visible);
}

TEST_F(Privacy, ShieldOnExcludesEveryWindowAndAnswersTheStatus) {
  auto& main = set.add("main");
  auto& region = set.add("region");
  auto answer = set_window_privacy(privacy, set, true, false).dump();
  EXPECT_EQ(answer, R"({"platform":"linux","temporaryCapture":false,"windows":[)"
                    R"({"label":"main","requested":true,"mode":"excluded","error":null},)"
                    R"({"label":"region","requested":true,"mode":"excluded","error":null}]})");
  EXPECT_EQ(answer, status());
  EXPECT_TRUE(main.prot);
  EXPECT_TRUE(region.prot);
  EXPECT_FALSE(main.skip);

  // Off again: main is released, the selector stays excluded.
  set_window_privacy(privacy, set, false, false);
  EXPECT_FALSE(main.prot);
  EXPECT_TRUE(region.prot);
}

TEST_F(Privacy, HideFromTaskbarSetsTheHintOnEveryWindow) {
  auto& main = set.add("main");
  auto& region = set.add("region");
  region.skip = true;  // the selector is created off the taskbar
  set_window_privacy(privacy, set, false, true);
  EXPECT_TRUE(main.skip);
  EXPECT_TRUE(region.skip);
  // region.skip was already true before the first call, so this shows that withdrawing the hint
  // from main does not put the selector on the taskbar.
  set_window_privacy(privacy, set, false, false);
  EXPECT_FALSE(main.skip);
  EXPECT_TRUE(region.skip) << "the selector is never a taskbar entry";
}

TEST_F(Privacy, AWindowAlreadyInTheWantedStateIsNotSwitched) {
  auto& main = set.add("main");
  auto& region = set.add("region");
  // With the shield off, main wants no protection and region wants it, so both windows now start
  // in their wanted state.
  region.prot = true;
  set_window_privacy(privacy, set, false, false);
  EXPECT_EQ(main.protect_switches, 0);
  EXPECT_EQ(region.protect_switches, 0);
  apply_privacy_to_all_windows(privacy, set);
  EXPECT_EQ(main.protect_switches + region.protect_switches, 0);
}

TEST_F(Privacy, FailuresAreJoinedInWindowOrderAndTheFlagsStayStored) {
  struct Case {
    const char* name;
    std::function<void(FakeWindow& main, FakeWindow& region)> arrange;
    const char* error;
  };
  // Each case runs with both flags on, so main wants exclusion too. Window errors carry their
  // label and are joined with "; ". The taskbar error comes last and without a label, even though
  // main caused it.
  const Case cases[] = {
      {"not created yet", [](FakeWindow& m, FakeWindow&) { m.exists = false; },
       "main: The window system has not created this window yet."},
      {"handle error", [](FakeWindow& m, FakeWindow&) { m.handle_error = "no display"; },
       "main: Could not read the window handle: no display"},
      {"switch refused", [](FakeWindow& m, FakeWindow&) { m.protect_error = "denied"; },
       "main: The window system rejected capture protection: denied"},
      {"switch does not hold", [](FakeWindow& m, FakeWindow&) { m.protection_sticks = false; },
       "main: The window system returned Off instead of Excluded. Full capture exclusion is unavailable."},
      {"two windows and the taskbar",
       [](FakeWindow& m, FakeWindow& r) {
         m.exists = false;
         r.protect_error = "denied";
         m.skip_error = "no hint";
       },
       "main: The window system has not created this window yet.; region: The window system rejected capture "
       "protection: denied; Could not update the taskbar entry: no hint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh lock and window set for each case, so stored flags and scripted failures do not
    // carry over.
    ManagedWindowPrivacy p;
    FakeWindowSet s;
    auto& main = s.add("main");
    auto& region = s.add("region");
    c.arrange(main, region);
    EXPECT_EQ(rejection([&] { set_window_privacy(p, s, true, true); }), c.error);
    EXPECT_FALSE(p.poisoned()) << "an answered error is no fault of the lock";
    auto st = window_privacy_status(p, s);
    EXPECT_EQ(st["windows"][0]["requested"], true) << "the flags are stored anyway";
  }
}

TEST_F(Privacy, AnUnreadableWindowIsListedWithItsError) {
  // Unlike a change, a status query does not throw: the failure goes into the window's own error
  // field, without the label prefix, and mode becomes null.
  set.add("main").exists = false;
  EXPECT_EQ(
      status(),
      R"({"platform":"linux","temporaryCapture":false,"windows":[)"
      R"({"label":"main","requested":false,"mode":null,"error":"The window system has not created this window yet."}]})");
}

TEST_F(Privacy, LabelsSortByTheirBytes) {
  // Upper case sorts first because 'Z' (0x5A) is below 'm' (0x6D), and a prefix comes before the
  // longer label: mai, main, main2.
  for (auto l : {"region", "main", "mai", "Zed", "main2"}) set.add(l);
  auto st = window_privacy_status(privacy, set);
  std::vector<std::string> labels;
  for (auto& w : st["windows"]) labels.push_back(w["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Zed", "mai", "main", "main2", "region"}));
}

TEST_F(Privacy, APoisonedLockRefusesChangesAndSkipsEveryWindowButTheSelector) {
  auto& main = set.add("main");
  auto& region = set.add("region");
  privacy.poison_for_test();
  EXPECT_EQ(rejection([&] { set_window_privacy(privacy, set, true, true); }), "Window privacy could not be updated");
  EXPECT_FALSE(main.prot);
  EXPECT_FALSE(main.skip);
  // The selector's exclusion does not depend on the stored flags, so it is still applied when the
  // lock is poisoned, while main is left untouched.
  apply_privacy_to_all_windows(privacy, set);
  EXPECT_FALSE(main.prot);
  EXPECT_TRUE(region.prot);
  EXPECT_EQ(status(), R"({"platform":"linux","temporaryCapture":false,"windows":[)"
                      R"({"label":"main","requested":false,"mode":"off","error":null},)"
                      R"({"label":"region","requested":true,"mode":"excluded","error":null}]})");
}

TEST_F(Privacy, TheSelectorIsHiddenWhenItCannotBeExcluded) {
  auto& main = set.add("main");
  auto& region = set.add("region");
  region.protect_error = "denied";
  main.protect_error = "denied";
  // Stored straight through the lock, so nothing is applied yet. With the shield on, main's
  // protection is refused as well, which makes its staying visible meaningful. The guard is a
  // temporary and is released at the end of this statement, before the apply needs the lock.
  privacy.lock()->shield.store(true);
  apply_privacy_to_all_windows(privacy, set);
  EXPECT_FALSE(region.visible);
  EXPECT_TRUE(main.visible) << "only the selector is hidden";
}

TEST_F(Privacy, AnAutomaticReapplySkipsWhileTheLockIsBusy) {
  auto& main = set.add("main");
  // held tells the main thread that the lock is taken; release lets the holder thread finish and
  // drop it.
  std::promise<void> held, release;
  std::thread holder([&] {
    auto g = privacy.lock();
    g->shield.store(true);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  // This has to return without waiting for the lock: release is set only further down on this same
  // thread, so a blocking call would hang here.
  apply_window_privacy(privacy, set, main);
  EXPECT_EQ(main.protect_switches, 0);
  release.set_value();
  holder.join();
  // The join guarantees that the guard is gone, so this pass gets the lock and acts on the shield
  // flag the holder stored.
  apply_window_privacy(privacy, set, main);
  EXPECT_TRUE(main.prot);
}

}  // namespace
