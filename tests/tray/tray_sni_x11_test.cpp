// The tray on a StatusNotifierItem host: a small watcher on the private session bus takes the item's
// registration, then acts as a panel would: reads the tooltip and the menu, chooses a menu item, whose
// event reaches the page, and sends Activate, which brings the hidden main window forward. When the
// program ends, the tray lets go of the bus.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/dispatch.hpp"
#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "app/start.hpp"
#include "app/tray.hpp"
#include "context/app_context.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "tests/shell/x11_harness.hpp"
#include "tests/tray/fake_watcher.hpp"

#include <gio/gio.h>

namespace {

using shell::Json;
using shell_test::page_eval;
using shell_test::pump_until;

// The program's state and handlers (its plugins left out): the main page starts as it does for a user.
std::unique_ptr<shell::App> build_app() {
  shell::Builder b;
  velto::manage_state(b);
  b.on_window_event(velto::handle_window_event).setup(velto::setup_app).invoke_handler(velto::dispatch_app_command);
  return b.build(velto::app_context(velto::embedded_assets()));
}

// A dbusmenu entry as a host reads it.
struct MenuEntry {
  std::string text;  // a separator: "-"
  bool enabled = true;
  bool shortcut = false;
  bool operator==(const MenuEntry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const MenuEntry& e) {
  return os << "{" << e.text << (e.enabled ? "" : ", disabled") << (e.shortcut ? ", with a shortcut" : "") << "}";
}

// The entries of a GetLayout answer in order, and their ids. Properties left out have the protocol's
// defaults.
std::vector<MenuEntry> menu_entries(GVariant* layout, std::vector<int>& ids) {
  std::vector<MenuEntry> entries;
  GVariant* root = g_variant_get_child_value(layout, 1);  // (ia{sv}av)
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    int id = 0;
    g_variant_get_child(child, 0, "i", &id);
    ids.push_back(id);
    GVariant* props = g_variant_get_child_value(child, 1);
    const char* label = nullptr;
    const char* type = nullptr;
    gboolean enabled = TRUE;
    g_variant_lookup(props, "label", "&s", &label);
    g_variant_lookup(props, "type", "&s", &type);
    g_variant_lookup(props, "enabled", "b", &enabled);
    MenuEntry e;
    e.text = g_strcmp0(type, "separator") == 0 ? "-" : label ? label : "";
    e.enabled = enabled;
    GVariant* shortcut = g_variant_lookup_value(props, "shortcut", nullptr);
    e.shortcut = shortcut != nullptr;
    if (shortcut) g_variant_unref(shortcut);
    entries.push_back(e);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return entries;
}

TEST(TrayStatusNotifier, RegistersShowsItsMenuPassesChoicesOnAndLetsGoOfTheBusAtTheEnd) {
  tray_test::PrivateBus bus;
  tray_test::FakeWatcher watcher;
  watcher.hosts = 1;
  ASSERT_TRUE(watcher.start()) << "the test's watcher could not take its name";
  auto app = build_app();
  std::optional<tray_test::SharedConnection> shared;
  bool ran = false;
  int code = app->run([&](shell::App& a, shell::RunEvent ev) {
    if (ev != shell::RunEvent::Ready) {
      velto::tray_and_privacy_exiting();
      return;
    }
    ran = true;
    // The checks run in a body of their own so that a failed one still ends the loop.
    [&] {
      ASSERT_TRUE(pump_until([&] { return !watcher.dest.empty(); })) << "the item never registered";
      shared.emplace();

      GVariant* tooltip = watcher.property("ToolTip");
      ASSERT_NE(tooltip, nullptr) << watcher.error;
      const char* title = nullptr;
      g_variant_get_child(tooltip, 2, "&s", &title);
      EXPECT_STREQ(title, "Velto: interview copilot");
      g_variant_unref(tooltip);

      GVariant* item_is_menu = watcher.property("ItemIsMenu");
      ASSERT_NE(item_is_menu, nullptr) << watcher.error;
      EXPECT_FALSE(g_variant_get_boolean(item_is_menu));
      g_variant_unref(item_is_menu);

      // The menu the host shows on a right click.
      GVariant* menu = watcher.property("Menu");
      ASSERT_NE(menu, nullptr) << watcher.error;
      std::string menu_path = g_variant_get_string(menu, nullptr);
      g_variant_unref(menu);
      const char* no_props[] = {nullptr};
      GVariant* layout = watcher.call("com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, no_props),
                                      G_VARIANT_TYPE("(u(ia{sv}av))"), menu_path);
      ASSERT_NE(layout, nullptr) << watcher.error;
      std::vector<int> ids;
      auto entries = menu_entries(layout, ids);
      g_variant_unref(layout);
      const std::vector<MenuEntry> expected = {
          {"Velto " + std::string(a.context().config.version), false},
          {"-"},
          {"Open Velto"},
          {"New session\u2026"},
          {"Past sessions"},
          {"-"},
          {"Velto on the web"},
          {"Settings"},
          {"-"},
          {"Quit Velto"},
      };
      EXPECT_EQ(entries, expected);
      ASSERT_EQ(entries.size(), expected.size());

      // Choosing "Past sessions" in the host's menu: the page hears which.
      shell::Window* w = a.get_window("main");
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(pump_until([&] {
        return page_eval(*w, "document.readyState === 'complete' && typeof window.__VELTO__ === 'object'")
                   .value("value", Json(false)) == true;
      })) << "the main page did not load";
      ASSERT_EQ(page_eval(*w, R"((async () => {
          window.__tray = [];
          await window.__VELTO__.event.listen('velto:tray', e => window.__tray.push(e.payload));
          return 1;
        })())")["ok"],
                true);
      GVariant* clicked =
          watcher.call("com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", ids[4], "clicked", g_variant_new_int32(0), 0u), nullptr, menu_path);
      ASSERT_NE(clicked, nullptr) << watcher.error;
      g_variant_unref(clicked);
      EXPECT_TRUE(pump_until([&] { return page_eval(*w, "window.__tray")["value"] == Json::array({"history"}); }))
          << page_eval(*w, "window.__tray").dump();

      // A left click on the host: Activate with the pointer's position.
      w->hide();
      ASSERT_TRUE(pump_until([&] { return !w->is_visible(); }));
      GVariant* activated =
          watcher.call("org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10), nullptr);
      ASSERT_NE(activated, nullptr) << watcher.error;
      g_variant_unref(activated);
      EXPECT_TRUE(pump_until([&] { return w->is_visible(); }));
    }();
    a.exit(0);
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(code, 0);
  // The program has ended: nothing of it holds the bus any more, so the bus stops at once.
  app.reset();
  ASSERT_TRUE(shared.has_value());
  EXPECT_TRUE(shared->released());
}

}  // namespace
