// Which tray icon a user sees: the StatusNotifierItem once a watcher took it and a host is there to
// show it, the XEmbed icon otherwise. Watchers without a host (a desktop's background service under
// another desktop), watchers that refuse the item and hosts that come and go, on a private bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/status_notifier.hpp"
#include "tests/tray/fake_watcher.hpp"

namespace {

using shell_test::pump_until;
using tray_test::FakeWatcher;
using tray_test::HostNews;

class TrayFallback : public ::testing::Test {
 protected:
  tray_test::PrivateBus bus;

  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // Taken down, the tray lets go of the bus at once: the private bus then stops without waiting.
  void TearDown() override {
    tray_test::SharedConnection shared;
    velto::stop_status_notifier();
    EXPECT_TRUE(shared.released());
  }

  void start_tray() {
    velto::StatusNotifierSpec spec;
    spec.id = "velto-tray";
    spec.title = spec.tooltip = "Velto: interview copilot";
    spec.icon_width = spec.icon_height = 2;
    spec.icon_rgba.assign(2 * 2 * 4, 0xff);
    spec.menu = {{false, "show", "Open Velto", true}};
    ASSERT_EQ(velto::start_status_notifier(std::move(spec)), std::nullopt);
  }

  static bool xembed_shown() { return velto::status_notifier_fallback_shown(); }

  // Until the tray has read what the watcher answered to the item's registration and host questions.
  static bool answered(FakeWatcher& w, int registrations, int host_reads) {
    return pump_until([&] { return w.registrations >= registrations && w.host_reads >= host_reads; }) && w.round_trip();
  }
};

TEST_F(TrayFallback, TheXEmbedIconStandsInWhileNoWatcherRunsAndWhenItsHostlessSuccessorComes) {
  start_tray();
  EXPECT_TRUE(pump_until(xembed_shown)) << "no watcher, no icon";

  {
    FakeWatcher panel;
    panel.hosts = 1;
    ASSERT_TRUE(panel.start());
    EXPECT_TRUE(pump_until([] { return !xembed_shown(); })) << "the panel shows the item";
    EXPECT_FALSE(panel.dest.empty());
  }
  EXPECT_TRUE(pump_until(xembed_shown)) << "the panel went";

  // A background service takes the watcher's name, with no panel behind it.
  FakeWatcher service;
  ASSERT_TRUE(service.start());
  ASSERT_TRUE(answered(service, 1, 1));
  EXPECT_TRUE(xembed_shown());
}

// The item stays registered while hostless, so a host that comes shows it; however the watcher tells
// of the host, the XEmbed icon goes while the host is there and comes back when it leaves.
TEST_F(TrayFallback, AHostlessWatcherKeepsTheXEmbedIconUntilAHostComesAndAfterItGoes) {
  const struct {
    const char* name;
    HostNews how;
  } cases[] = {
      {"host signals", HostNews::Signals},
      {"property changed", HostNews::PropertyChanged},
      {"property invalidated", HostNews::PropertyInvalidated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.start());
    start_tray();
    EXPECT_TRUE(pump_until(xembed_shown)) << "a watcher without a host shows nothing";
    EXPECT_EQ(watcher.registrations, 1);
    EXPECT_FALSE(watcher.dest.empty());

    watcher.host_came(c.how);
    EXPECT_TRUE(pump_until([] { return !xembed_shown(); }));
    watcher.host_went(c.how);
    EXPECT_TRUE(pump_until(xembed_shown));
    velto::stop_status_notifier();
  }
}

TEST_F(TrayFallback, OneOfTwoHostsLeavingKeepsTheItem) {
  FakeWatcher watcher;
  watcher.hosts = 2;
  ASSERT_TRUE(watcher.start());
  start_tray();
  ASSERT_TRUE(answered(watcher, 1, 1));
  EXPECT_FALSE(xembed_shown());

  watcher.host_went(HostNews::Signals);
  ASSERT_TRUE(answered(watcher, 1, 2));
  EXPECT_FALSE(xembed_shown());

  watcher.host_went(HostNews::Signals);
  EXPECT_TRUE(pump_until(xembed_shown));
}

// A watcher that refuses the item shows nothing of it, even with a host; a host that registers later
// is a reason to ask again.
TEST_F(TrayFallback, AWatcherThatRefusesTheItemKeepsTheXEmbedIcon) {
  FakeWatcher watcher;
  watcher.hosts = 1;
  watcher.refuse = true;
  ASSERT_TRUE(watcher.start());
  start_tray();
  EXPECT_TRUE(pump_until(xembed_shown));
  EXPECT_EQ(watcher.registrations, 1);

  watcher.refuse = false;
  watcher.host_came(HostNews::Signals);
  EXPECT_TRUE(pump_until([] { return !xembed_shown(); }));
  EXPECT_EQ(watcher.registrations, 2);
}

}  // namespace
