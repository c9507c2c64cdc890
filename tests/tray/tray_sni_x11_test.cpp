// The tray on a StatusNotifierItem host: a small watcher on the private session bus takes the item's
// registration, then acts as a panel would: reads the tooltip and the menu, and sends Activate, which
// brings the hidden main window forward.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/dispatch.hpp"
#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "app/tray.hpp"
#include "context/app_context.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "tests/shell/x11_harness.hpp"

#include <gio/gio.h>

namespace {

using shell_test::pump_until;

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// A watcher on its own connection: it records where the item said it lives.
struct FakeWatcher {
  GDBusConnection* conn = nullptr;
  GDBusNodeInfo* info = nullptr;
  std::string dest, path;  // the item's bus name and object path once registered
  std::string error;

  bool start() {
    GError* err = nullptr;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return false;
    conn = g_dbus_connection_new_for_address_sync(address,
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, &err);
    if (!conn) return g_clear_error(&err), false;
    info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char* sender, const char*, const char*, const char* method, GVariant* params,
            GDBusMethodInvocation* inv, gpointer data) {
          auto* self = static_cast<FakeWatcher*>(data);
          if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const char* service = nullptr;
            g_variant_get(params, "(&s)", &service);
            // The protocol allows a bus name (the item at /StatusNotifierItem) or an object path on the sender.
            if (service[0] == '/') {
              self->dest = sender;
              self->path = service;
            } else {
              self->dest = service;
              self->path = "/StatusNotifierItem";
            }
          }
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        +[](GDBusConnection*, const char*, const char*, const char*, const char* prop, GError**,
            gpointer data) -> GVariant* {
          auto* self = static_cast<FakeWatcher*>(data);
          if (g_strcmp0(prop, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
          if (g_strcmp0(prop, "ProtocolVersion") == 0) return g_variant_new_int32(0);
          const char* items[] = {self->dest.c_str(), nullptr};
          return g_variant_new_strv(items, self->dest.empty() ? 0 : 1);
        },
        nullptr,
        {}};
    if (!g_dbus_connection_register_object(conn, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr,
                                           &err))
      return g_clear_error(&err), false;
    GVariant* r =
        g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    if (!r) return g_clear_error(&err), false;
    guint32 reply = 0;
    g_variant_get(r, "(u)", &reply);
    g_variant_unref(r);
    return reply == 1;  // primary owner
  }

  // A call to the registered item; null (and `error` set) on failure. The item answers from this
  // thread's loop, so the call is sent without blocking and the loop runs until the answer.
  GVariant* call(const char* iface, const char* method, GVariant* params, const GVariantType* reply,
                 const std::string& path_override = {}) {
    struct Pending {
      GVariant* result = nullptr;
      std::string error;
      bool done = false;
    } pending;
    g_dbus_connection_call(
        conn, dest.c_str(), path_override.empty() ? path.c_str() : path_override.c_str(), iface, method, params, reply,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* src, GAsyncResult* res, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* err = nullptr;
          p->result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
          if (err) p->error = err->message;
          g_clear_error(&err);
          p->done = true;
        },
        &pending);
    pump_until([&] { return pending.done; });
    if (!pending.result) error = pending.done ? pending.error : "no answer";
    return pending.result;
  }
  GVariant* property(const char* name) {
    GVariant* r = call("org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"));
    if (!r) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
  }

  ~FakeWatcher() {
    if (info) g_dbus_node_info_unref(info);
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
  }
};

std::unique_ptr<shell::App> build_app() {
  shell::Builder b;
  b.manage<velto::QuitRequest>().manage<velto::WindowPrivacy>();
  b.on_window_event(velto::handle_window_event).setup(velto::setup_app).invoke_handler(velto::dispatch_app_command);
  return b.build(velto::app_context(velto::embedded_assets()));
}

// The labels of a dbusmenu layout's children, separators as "-".
std::vector<std::string> menu_labels(GVariant* layout) {
  std::vector<std::string> labels;
  GVariant* root = g_variant_get_child_value(layout, 1);  // (ia{sv}av)
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    GVariant* props = g_variant_get_child_value(child, 1);
    const char* label = nullptr;
    const char* type = nullptr;
    g_variant_lookup(props, "label", "&s", &label);
    g_variant_lookup(props, "type", "&s", &type);
    labels.push_back(g_strcmp0(type, "separator") == 0 ? "-" : label ? label : "");
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return labels;
}

TEST(TrayStatusNotifier, RegistersWithTheWatcherAndActivateBringsTheWindowForward) {
  // A session bus of this test's own: programs that other tests start at the same time would otherwise
  // register their items with this watcher, and theirs would turn into items too.
  // (Bringing it up clears DISPLAY, which the window still needs.)
  std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
  FakeWatcher watcher;
  ASSERT_TRUE(watcher.start()) << "the test's watcher could not take its name";
  auto app = build_app();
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
      auto labels = menu_labels(layout);
      g_variant_unref(layout);
      ASSERT_EQ(labels.size(), 10u);
      EXPECT_TRUE(labels[0].starts_with("Velto "));
      EXPECT_EQ(labels[1], "-");
      EXPECT_EQ(labels[2], "Open Velto");
      EXPECT_EQ(labels[9], "Quit Velto");

      // A left click on the host: Activate with the pointer's position.
      shell::Window* w = a.get_window("main");
      ASSERT_NE(w, nullptr);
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
  // Stopped without waiting for the program's bus connection, which lives as long as the process.
  g_test_dbus_stop(bus);
  g_object_unref(bus);
}

}  // namespace
