/*
 * Shows one tray item by two routes: an object on the session bus with its menu exported through
 * dbusmenu, and a GtkStatusIcon for XEmbed trays that stands in when the first has nowhere to
 * appear. Each watcher that comes is asked to take the item and whether it has a host, and settle
 * chooses the route from both answers. Callbacks of the item and the watcher carry a number
 * instead of a pointer, so late ones are dropped. All state sits in one global Notifier without a
 * lock, so everything must stay on the GTK main thread.
 */
#include "app/status_notifier.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>)xml";

// What the current watcher said of the item and of its hosts. Waiting lasts one bounded call.
enum class Answer { Waiting, Yes, No };

// Allocated by start_status_notifier and freed by stop_status_notifier. A null or zero field means
// that step was not reached, so a start that ended early with only the XEmbed icon is taken down
// by the same code.
struct Notifier {
  guint instance = 0;  // tags every callback, so one that outlives this notifier finds nothing
  StatusNotifierSpec spec;
  GtkWidget* menu = nullptr;  // the menu of the XEmbed icon and of a host asking for ContextMenu
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  GCancellable* cancellable = nullptr;
  guint object_id = 0, own_id = 0, watch_id = 0;
  std::string bus_name;
  // True from the moment the bus grants the name until it is lost; the watcher is given this name,
  // so registration waits for it.
  bool name_owned = false;
  // The watcher now running (its unique name; empty: none) and its signals.
  std::string watcher;
  guint watcher_seq = 0;  // a new one for every watcher that comes or goes
  std::vector<guint> watcher_signals;
  Answer registered = Answer::Waiting, host = Answer::Waiting;
  guint register_seq = 0, host_seq = 0;  // only the answer to the latest question counts
  DbusmenuServer* menu_server = nullptr;
  GtkStatusIcon* status_icon = nullptr;
};
// Returns a reference so that starting and stopping can set the slot itself.
Notifier*& notifier() {
  static Notifier* n = nullptr;
  return n;
}

// The notifier a callback tagged with `tag` belongs to, when it still runs.
Notifier* live(gpointer tag) {
  // Numbers are compared, not addresses: after a stop and a new start, the new notifier could sit
  // at the old address, but its number differs.
  Notifier* n = notifier();
  return n && n->instance == GPOINTER_TO_UINT(tag) ? n : nullptr;
}
// The number itself travels in the pointer, so there is nothing to free.
gpointer tag_of(const Notifier& n) { return GUINT_TO_POINTER(n.instance); }

// Gives an array with one entry of width, height and bytes, or an empty array when a size is not
// positive or the buffer is too short.
GVariant* pixmaps(const Notifier& n) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  const auto& s = n.spec;
  // Clamped before the cast, since a negative size would wrap to a huge one. A 22 by 22 icon has
  // 484 pixels and needs 1936 bytes.
  const size_t pixels = size_t(std::max(s.icon_width, 0)) * size_t(std::max(s.icon_height, 0));
  if (pixels > 0 && s.icon_rgba.size() >= pixels * 4) {
    // The protocol's pixels are ARGB32 in network byte order.
    std::vector<uint8_t> argb(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
      // Alpha moves to the front: the bytes 11 22 33 FF become FF 11 22 33. Working byte by byte
      // gives the same order on every processor.
      argb[i * 4] = s.icon_rgba[i * 4 + 3];
      argb[i * 4 + 1] = s.icon_rgba[i * 4];
      argb[i * 4 + 2] = s.icon_rgba[i * 4 + 1];
      argb[i * 4 + 3] = s.icon_rgba[i * 4 + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    // The format's @ takes the finished byte array as it is, and the builder takes over its
    // floating reference.
    g_variant_builder_add(&b, "(ii@ay)", s.icon_width, s.icon_height, bytes);
  }
  return g_variant_builder_end(&b);
}

// With no children to look at, GLib needs the element type spelled out.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Reads the spec afresh for each request. GDBus requires `error` to be set whenever null is
// returned, so both failing paths fill it.
GVariant* item_property(GDBusConnection*, const char*, const char*, const char*, const char* prop, GError** error,
                        gpointer tag) {
  Notifier* self = live(tag);
  if (!self) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "The item is gone");
    return nullptr;
  }
  auto& n = *self;
  const std::string p = prop;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string(n.spec.id.c_str());
  if (p == "Title") return g_variant_new_string(n.spec.title.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconName") return g_variant_new_string(n.spec.icon_name.c_str());
  if (p == "IconThemePath") return g_variant_new_string(n.spec.icon_theme_path.c_str());
  if (p == "IconPixmap") return pixmaps(n);
  if (p == "OverlayIconName" || p == "AttentionIconName") return g_variant_new_string("");
  if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return empty_pixmaps();
  if (p == "ToolTip") {
    // The tooltip fills the title part of the structure and the longer description stays empty.
    return g_variant_new("(s@a(iiay)ss)", n.spec.icon_name.c_str(), empty_pixmaps(), n.spec.tooltip.c_str(), "");
  }
  // False tells the host that a primary click should send Activate, not just open the menu.
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", prop);
  return nullptr;
}

// The request came over the bus, so there is no button press to name and button 0 is passed.
// Without a position function the menu opens at the pointer, not at the coordinates the host sent.
void popup_menu(Notifier& n) {
  if (!n.menu) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(GTK_MENU(n.menu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void item_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer tag) {
  // Every declared method gets the same empty reply, so SecondaryActivate and Scroll succeed
  // without doing anything.
  const std::string m = method;
  // Answered first: what the click does may take a while, and the host waits for nothing.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  Notifier* n = live(tag);
  if (!n) return;
  if (m == "Activate") {
    if (n->spec.activate) n->spec.activate();
  } else if (m == "ContextMenu") {
    popup_menu(*n);
  }
}

// Creates the XEmbed icon when it is first needed and afterwards only switches its visibility, so
// a desktop whose host takes the item straight away never gets one. Hiding keeps the object for
// the next time the watcher goes.
void show_status_icon(Notifier& n, bool visible) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!visible) {
    if (n.status_icon) gtk_status_icon_set_visible(n.status_icon, FALSE);
    return;
  }
  if (!n.status_icon) {
    n.status_icon = gtk_status_icon_new();
    const auto& s = n.spec;
    const size_t pixels = size_t(std::max(s.icon_width, 0)) * size_t(std::max(s.icon_height, 0));
    if (pixels > 0 && s.icon_rgba.size() >= pixels * 4) {
      // GBytes copies the pixels and the pixbuf holds its own reference to it, so the local
      // references can be dropped. GdkPixbuf takes RGBA as it stands, so nothing is reordered as
      // it is in pixmaps.
      GBytes* bytes = g_bytes_new(s.icon_rgba.data(), pixels * 4);
      GdkPixbuf* pb =
          gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, s.icon_width, s.icon_height, s.icon_width * 4);
      g_bytes_unref(bytes);
      gtk_status_icon_set_from_pixbuf(n.status_icon, pb);
      g_object_unref(pb);
    }
    gtk_status_icon_set_title(n.status_icon, s.title.c_str());
    gtk_status_icon_set_tooltip_text(n.status_icon, s.tooltip.c_str());
    // These two handlers get the notifier's address, not its tag; that holds because
    // stop_status_notifier disconnects them before deleting it.
    g_signal_connect(n.status_icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                       auto* self = static_cast<Notifier*>(data);
                       if (self->spec.activate) self->spec.activate();
                     }),
                     &n);
    g_signal_connect(
        n.status_icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
          auto* self = static_cast<Notifier*>(data);
          if (!self->menu) return;
          // The button and time of the original click are passed on, so GTK can tie the menu to
          // that press, and the menu is placed next to the icon.
          gtk_menu_popup(GTK_MENU(self->menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
        }),
        &n);
  }
  gtk_status_icon_set_visible(n.status_icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Returns a menu the caller owns, to be destroyed and released, or null when an entry could not be
// created.
GtkWidget* build_gtk_menu(Notifier& n) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : n.spec.menu) {
    GtkWidget* w = item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!w) {
      // A new widget's reference is floating; sinking it first turns it into an ordinary one that
      // the release can drop.
      g_object_ref_sink(menu);
      g_object_unref(menu);
      return nullptr;
    }
    if (!item.separator) {
      gtk_widget_set_sensitive(w, item.enabled);
      // Each entry owns a copy of its id, freed along with the entry, so the handler does not
      // depend on the position in the list.
      g_object_set_data_full(G_OBJECT(w), "velto-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
                         auto* self = static_cast<Notifier*>(data);
                         auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "velto-id"));
                         if (id && self->spec.chosen) self->spec.chosen(id);
                       }),
                       &n);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);
  // The menu has no parent widget to own it, so the notifier keeps this reference.
  g_object_ref_sink(menu);
  return menu;
}

// Mirrors build_gtk_menu from the same list, so both routes offer the same entries and report a
// choice through the same callback.
DbusmenuServer* build_dbus_menu(Notifier& n) {
  DbusmenuServer* server = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const auto& item : n.spec.menu) {
    DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
    if (item.separator) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
      g_object_set_data_full(G_OBJECT(mi), "velto-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* m, guint, gpointer data) {
                         auto* self = static_cast<Notifier*>(data);
                         auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(m), "velto-id"));
                         if (id && self->spec.chosen) self->spec.chosen(id);
                       }),
                       &n);
    }
    dbusmenu_menuitem_child_append(root, mi);
    // The parent took its own reference on appending, so the local one is dropped; the root is
    // handled the same way below.
    g_object_unref(mi);
  }
  dbusmenu_server_set_root(server, root);
  g_object_unref(root);
  return server;
}

// ---- The watcher and its hosts.

// Every call to the watcher is bounded: a silent one counts as a refusal.
constexpr int kCallTimeoutMs = 8000;

// A host shows the item only once the watcher took it and has a host; until both are known the XEmbed
// icon stays as it is, so that it does not flicker while the watcher answers.
void settle(Notifier& n) {
  // The empty watcher needs its own test, because forget_watcher leaves both answers at Waiting,
  // which alone would change nothing. One No is enough to show the icon, even while the other
  // answer is Waiting; Yes with Waiting leaves everything as it is.
  if (n.watcher.empty() || n.registered == Answer::No || n.host == Answer::No)
    show_status_icon(n, true);
  else if (n.registered == Answer::Yes && n.host == Answer::Yes)
    show_status_icon(n, false);
}

// Which question an answer is for; it is dropped when the notifier, the watcher or the question changed.
struct Asked {
  // Holds numbers only, so it can outlive the notifier it was made for.
  guint instance, watcher_seq, seq;
};
// One is allocated for each call. GDBus runs the callback on success, error, time-out and
// cancellation alike, and the callback frees it.
Asked* ask(const Notifier& n, guint seq) { return new Asked{n.instance, n.watcher_seq, seq}; }
// The member pointer selects the counter, register_seq or host_seq. If question 3 is still open
// when question 4 is asked, the answer to 3 finds 4 in the counter and is dropped.
Notifier* still_asked(const Asked& a, guint Notifier::*seq) {
  Notifier* n = live(GUINT_TO_POINTER(a.instance));
  return n && n->watcher_seq == a.watcher_seq && n->*seq == a.seq ? n : nullptr;
}

void register_with_watcher(Notifier& n) {
  // The name and the watcher may arrive in either order: the earlier event returns here and the
  // later one sends the call.
  if (!n.bus || !n.name_owned || n.watcher.empty()) return;
  n.registered = Answer::Waiting;
  // Addressed to the watcher's unique name, so a successor under the well-known name cannot answer
  // in its place.
  g_dbus_connection_call(
      n.bus, n.watcher.c_str(), kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", n.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, n.cancellable,
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Asked> a(static_cast<Asked*>(data));
        GError* err = nullptr;
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
        if (r) g_variant_unref(r);
        g_clear_error(&err);
        Notifier* n = still_asked(*a, &Notifier::register_seq);
        if (!n) return;
        // `r` is already released and only tells whether a reply came; an error or a time-out
        // counts as No.
        n->registered = r ? Answer::Yes : Answer::No;
        settle(*n);
      },
      ask(n, ++n.register_seq));
}

void set_host(Notifier& n, bool registered) {
  ++n.host_seq;  // an older read in flight no longer counts
  n.host = registered ? Answer::Yes : Answer::No;
  // A watcher that refused the item may take it now that it has a host to show it on.
  if (registered && n.registered == Answer::No) register_with_watcher(n);
  // If the item was just offered again, `registered` is back at Waiting, so the XEmbed icon stays
  // until the watcher replies.
  settle(n);
}

// Reads IsStatusNotifierHostRegistered; a watcher that cannot say has no host for the item.
void read_host(Notifier& n) {
  g_dbus_connection_call(
      n.bus, n.watcher.c_str(), kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, n.cancellable,
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Asked> a(static_cast<Asked*>(data));
        GError* err = nullptr;
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
        g_clear_error(&err);
        bool yes = false;
        if (r) {
          GVariant* v = nullptr;
          g_variant_get(r, "(v)", &v);
          // GDBus checked only the outer type, and the value inside may be of any type; anything
          // but a boolean counts as no host.
          yes = g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
          g_variant_unref(v);
          g_variant_unref(r);
        }
        // A signal that came during the read has already raised host_seq, so this older reply
        // cannot overwrite what the signal said.
        if (Notifier* n = still_asked(*a, &Notifier::host_seq)) set_host(*n, yes);
      },
      ask(n, ++n.host_seq));
}

// Serves both subscriptions made in watcher_appeared, which is why the signal name is checked and,
// for PropertiesChanged, the interface and the parameter types too.
void on_watcher_signal(GDBusConnection*, const char*, const char*, const char* iface, const char* member,
                       GVariant* params, gpointer tag) {
  Notifier* n = live(tag);
  if (!n || n->watcher.empty()) return;
  const std::string m = member;
  if (m == "StatusNotifierHostRegistered") {
    set_host(*n, true);
  } else if (m == "StatusNotifierHostUnregistered") {
    // One host went; others may still be there.
    read_host(*n);
  } else if (m == "PropertiesChanged" && g_strcmp0(iface, "org.freedesktop.DBus.Properties") == 0 &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
    // The second part holds new values and the third only the names of properties whose values
    // must be read again. The flag may arrive either way, so both are searched.
    GVariant* changed = g_variant_get_child_value(params, 1);
    GVariant* invalidated = g_variant_get_child_value(params, 2);
    gboolean value = FALSE;
    if (g_variant_lookup(changed, "IsStatusNotifierHostRegistered", "b", &value)) {
      set_host(*n, value);
    } else {
      const char* key = "IsStatusNotifierHostRegistered";
      for (gsize i = 0; i < g_variant_n_children(invalidated); ++i) {
        const char* name = nullptr;
        // The string is borrowed from `invalidated`, so it is not freed and is used only before
        // that is released.
        g_variant_get_child(invalidated, i, "&s", &name);
        if (g_strcmp0(name, key) == 0) {
          read_host(*n);
          break;
        }
      }
    }
    g_variant_unref(changed);
    g_variant_unref(invalidated);
  }
}

// Returns to the state before any watcher was known. Raising watcher_seq makes every open question
// stale, since register_seq and host_seq do not change here. The XEmbed icon is left alone until
// the caller settles.
void forget_watcher(Notifier& n) {
  for (guint id : n.watcher_signals) g_dbus_connection_signal_unsubscribe(n.bus, id);
  n.watcher_signals.clear();
  n.watcher.clear();
  ++n.watcher_seq;
  n.registered = n.host = Answer::Waiting;
}

void watcher_appeared(Notifier& n, const char* owner) {
  forget_watcher(n);
  // This is the unique name, so the subscriptions below match signals from this watcher process
  // only.
  n.watcher = owner;
  // Listening first, so that a host coming while the property is read is not missed.
  n.watcher_signals.push_back(g_dbus_connection_signal_subscribe(n.bus, owner, kWatcherName, nullptr, kWatcherPath,
                                                                 nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal,
                                                                 tag_of(n), nullptr));
  n.watcher_signals.push_back(g_dbus_connection_signal_subscribe(
      n.bus, owner, "org.freedesktop.DBus.Properties", "PropertiesChanged", kWatcherPath, kWatcherName,
      G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal, tag_of(n), nullptr));
  register_with_watcher(n);
  // The two replies may come in either order; each one runs settle, which hides the XEmbed icon
  // only once both are Yes.
  read_host(n);
}

}  // namespace

// Gives an error text only when the GTK menu cannot be built. A missing bus or a failed object
// registration is still a success, with the XEmbed icon in use. While a notifier runs, a second
// call changes nothing and its spec is discarded.
std::optional<std::string> start_status_notifier(StatusNotifierSpec spec) {
  if (notifier()) return std::nullopt;
  static guint instances = 0;
  auto* n = new Notifier{};
  n->instance = ++instances;
  n->spec = std::move(spec);
  // Built before the notifier is published, so a failure here has nothing to undo but the
  // allocation.
  n->menu = build_gtk_menu(*n);
  if (!n->menu) {
    delete n;
    return std::string("the tray menu item could not be created");
  }
  // Set before any callback is registered, because live looks the notifier up here.
  notifier() = n;

  GError* err = nullptr;
  n->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  // The null result decides, not the text. Clearing also sets `err` back to null, which GLib
  // requires before it is passed to another call.
  g_clear_error(&err);
  if (!n->bus) {
    // No session bus: an XEmbed tray is the only kind there can be.
    show_status_icon(*n, true);
    return std::nullopt;
  }
  n->cancellable = g_cancellable_new();
  n->node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  // There is no property setter because the interface declares each property as read-only.
  static const GDBusInterfaceVTable vtable = {item_method, item_property, nullptr, {}};
  n->object_id =
      g_dbus_connection_register_object(n->bus, kItemPath, n->node->interfaces[0], &vtable, tag_of(*n), nullptr, &err);
  g_clear_error(&err);
  if (!n->object_id) {
    show_status_icon(*n, true);
    return std::nullopt;
  }
  // The object and the menu are both exported before the name is requested, because a host may
  // read them as soon as the item is registered.
  n->menu_server = build_dbus_menu(*n);

  // Process 4242 gets a name ending in 4242-1 on its first start and 4242-2 after a restart of the
  // tray, so the new name cannot collide with the old one being released.
  n->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(n->instance);
  n->own_id = g_bus_own_name_on_connection(
      n->bus, n->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, gpointer tag) {
        Notifier* self = live(tag);
        if (!self) return;
        self->name_owned = true;
        register_with_watcher(*self);
      },
      +[](GDBusConnection*, const char*, gpointer tag) {
        // GLib also calls this when the name could not be obtained at all, so that case ends with
        // the XEmbed icon as well.
        Notifier* self = live(tag);
        if (!self) return;
        // The watcher cannot reach the item under a name it lost.
        self->name_owned = false;
        // Drops a registration answer still under way, which would otherwise turn the No below
        // into a Yes.
        ++self->register_seq;
        self->registered = Answer::No;
        settle(*self);
      },
      tag_of(*n), nullptr);
  // A watcher that comes (a panel started, or restarted) gets the item; while none runs, or it has no
  // host, or it refused the item, the XEmbed icon stands in.
  n->watch_id = g_bus_watch_name_on_connection(
      n->bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char* owner, gpointer tag) {
        if (Notifier* self = live(tag)) watcher_appeared(*self, owner);
      },
      +[](GDBusConnection*, const char*, gpointer tag) {
        // Also called at the start when no watcher is running, which is what first brings up the
        // XEmbed icon on such a desktop.
        Notifier* self = live(tag);
        if (!self) return;
        forget_watcher(*self);
        settle(*self);
      },
      tag_of(*n), nullptr);
  return std::nullopt;
}

void stop_status_notifier() {
  Notifier* n = notifier();
  if (!n) return;
  notifier() = nullptr;  // from here on, every late callback finds nothing
  if (n->cancellable) {
    // Calls under way end with an error; their callbacks still run, free their Asked and find no
    // notifier.
    g_cancellable_cancel(n->cancellable);
    g_object_unref(n->cancellable);
  }
  if (n->bus) {
    // Unsubscribing and unregistering need the connection, so they come before its reference is
    // dropped below.
    forget_watcher(*n);
    if (n->watch_id) g_bus_unwatch_name(n->watch_id);
    if (n->own_id) g_bus_unown_name(n->own_id);
    if (n->object_id) g_dbus_connection_unregister_object(n->bus, n->object_id);
  }
  // The handlers of its menu items point to `n`, so the server is released before `n` is deleted.
  if (n->menu_server) g_object_unref(n->menu_server);
  if (n->node) g_dbus_node_info_unref(n->node);
  if (n->bus) g_object_unref(n->bus);
  if (n->status_icon) {
    // Something else may still hold a reference to the icon, so its handlers are cut off before
    // the notifier they point to goes away.
    g_signal_handlers_disconnect_by_data(n->status_icon, n);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(n->status_icon, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(n->status_icon);
  }
  if (n->menu) {
    // Destroying makes GTK let go of the menu and its entries; the release then drops the
    // reference taken in build_gtk_menu.
    gtk_widget_destroy(n->menu);
    g_object_unref(n->menu);
  }
  delete n;
}

// Tells whether the XEmbed icon is switched on, not whether a tray really displays it; before the
// icon is first needed the answer is false.
bool status_notifier_fallback_shown() {
  Notifier* n = notifier();
  if (!n || !n->status_icon) return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return gtk_status_icon_get_visible(n->status_icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace velto
