// A StatusNotifierWatcher stand-in on its own connection to the test's private session bus: it takes (or
// refuses) an item's registration, answers IsStatusNotifierHostRegistered from its count of hosts, tells
// of hosts coming and going the ways real watchers do, and calls the item as a panel would.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

#include "tests/shell/x11_harness.hpp"

namespace tray_test {

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// How a watcher tells of a host coming or going.
enum class HostNews {
  Signals,             // StatusNotifierHostRegistered / StatusNotifierHostUnregistered
  PropertyChanged,     // PropertiesChanged with the new IsStatusNotifierHostRegistered
  PropertyInvalidated  // PropertiesChanged naming it as invalidated, no value
};

struct FakeWatcher {
  GDBusConnection* conn = nullptr;
  GDBusNodeInfo* info = nullptr;
  int hosts = 0;           // what IsStatusNotifierHostRegistered says: whether this is above 0
  bool refuse = false;     // RegisterStatusNotifierItem answers with an error
  int registrations = 0;   // RegisterStatusNotifierItem calls, taken or refused
  int host_reads = 0;      // reads of IsStatusNotifierHostRegistered
  std::string dest, path;  // the item's bus name and object path once taken
  std::string error;

  FakeWatcher() = default;
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;
  ~FakeWatcher() { stop(); }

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
            ++self->registrations;
            if (self->refuse) {
              g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.Failed",
                                                         "items are not taken here");
              return;
            }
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
          if (g_strcmp0(prop, "IsStatusNotifierHostRegistered") == 0) {
            ++self->host_reads;
            return g_variant_new_boolean(self->hosts > 0);
          }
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

  // The watcher goes away: its connection closes and its name with it.
  void stop() {
    if (info) g_dbus_node_info_unref(info);
    info = nullptr;
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    conn = nullptr;
  }

  void host_came(HostNews how) { host_changed(+1, how); }
  void host_went(HostNews how) { host_changed(-1, how); }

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
    shell_test::pump_until([&] { return pending.done; });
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

  // A call to the item and its answer: what the watcher said before it has been read by then.
  bool round_trip() {
    GVariant* v = property("Id");
    if (v) g_variant_unref(v);
    return v != nullptr;
  }

 private:
  void host_changed(int delta, HostNews how) {
    const bool before = hosts > 0;
    hosts += delta;
    const bool now = hosts > 0;
    if (how == HostNews::Signals) {
      emit("org.kde.StatusNotifierWatcher",
           delta > 0 ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr);
      return;
    }
    if (before == now) return;
    GVariantBuilder changed, invalidated;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    if (how == HostNews::PropertyChanged)
      g_variant_builder_add(&changed, "{sv}", "IsStatusNotifierHostRegistered", g_variant_new_boolean(now));
    else
      g_variant_builder_add(&invalidated, "s", "IsStatusNotifierHostRegistered");
    emit("org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", "org.kde.StatusNotifierWatcher", &changed, &invalidated));
  }
  void emit(const char* iface, const char* member, GVariant* params) {
    g_dbus_connection_emit_signal(conn, nullptr, "/StatusNotifierWatcher", iface, member, params, nullptr);
  }
};

// A session bus of the test's own: programs that other tests start at the same time would otherwise
// register their items with its watcher. Bringing it up clears DISPLAY, which the windows still need.
struct PrivateBus {
  GTestDBus* bus = nullptr;
  PrivateBus() {
    std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
  }
  // Waits (up to 30 s) for the program's shared connection to this bus to go.
  ~PrivateBus() {
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }
};

// Follows the process's shared connection to the session bus (the one the tray holds while it runs)
// without holding it.
struct SharedConnection {
  GDBusConnection* conn = nullptr;
  SharedConnection() {
    conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!conn) return;
    g_object_add_weak_pointer(G_OBJECT(conn), reinterpret_cast<gpointer*>(&conn));
    g_object_unref(conn);
  }
  SharedConnection(const SharedConnection&) = delete;
  SharedConnection& operator=(const SharedConnection&) = delete;
  ~SharedConnection() {
    if (conn) g_object_remove_weak_pointer(G_OBJECT(conn), reinterpret_cast<gpointer*>(&conn));
  }
  // Runs the main loop, for the callbacks still holding it, until the connection is finalized.
  bool released() {
    return shell_test::pump_until([&] { return conn == nullptr; }, std::chrono::seconds(5));
  }
};

}  // namespace tray_test
