#include "app/status_notifier.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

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

struct Notifier {
  StatusNotifierSpec spec;
  GtkWidget* menu = nullptr;  // the menu of the XEmbed icon and of a host asking for ContextMenu
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint object_id = 0, own_id = 0, watch_id = 0;
  std::string bus_name;
  bool name_owned = false, watcher_present = false;
  DbusmenuServer* menu_server = nullptr;
  GtkStatusIcon* status_icon = nullptr;
};
Notifier*& notifier() {
  static Notifier* n = nullptr;
  return n;
}

GVariant* pixmaps(const Notifier& n) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  const auto& s = n.spec;
  const size_t pixels = size_t(std::max(s.icon_width, 0)) * size_t(std::max(s.icon_height, 0));
  if (pixels > 0 && s.icon_rgba.size() >= pixels * 4) {
    // The protocol's pixels are ARGB32 in network byte order.
    std::vector<uint8_t> argb(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
      argb[i * 4] = s.icon_rgba[i * 4 + 3];
      argb[i * 4 + 1] = s.icon_rgba[i * 4];
      argb[i * 4 + 2] = s.icon_rgba[i * 4 + 1];
      argb[i * 4 + 3] = s.icon_rgba[i * 4 + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", s.icon_width, s.icon_height, bytes);
  }
  return g_variant_builder_end(&b);
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* item_property(GDBusConnection*, const char*, const char*, const char*, const char* prop, GError** error,
                        gpointer data) {
  auto& n = *static_cast<Notifier*>(data);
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
    return g_variant_new("(s@a(iiay)ss)", n.spec.icon_name.c_str(), empty_pixmaps(), n.spec.tooltip.c_str(), "");
  }
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No such property: %s", prop);
  return nullptr;
}

void popup_menu(Notifier& n) {
  if (!n.menu) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(GTK_MENU(n.menu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void item_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
  auto& n = *static_cast<Notifier*>(data);
  const std::string m = method;
  // Answered first: what the click does may take a while, and the host waits for nothing.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (m == "Activate") {
    if (n.spec.activate) n.spec.activate();
  } else if (m == "ContextMenu") {
    popup_menu(n);
  }
}

void register_with_watcher(Notifier& n) {
  if (!n.bus || !n.name_owned || !n.watcher_present) return;
  g_dbus_connection_call(n.bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", n.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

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
      GBytes* bytes = g_bytes_new(s.icon_rgba.data(), pixels * 4);
      GdkPixbuf* pb =
          gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, s.icon_width, s.icon_height, s.icon_width * 4);
      g_bytes_unref(bytes);
      gtk_status_icon_set_from_pixbuf(n.status_icon, pb);
      g_object_unref(pb);
    }
    gtk_status_icon_set_title(n.status_icon, s.title.c_str());
    gtk_status_icon_set_tooltip_text(n.status_icon, s.tooltip.c_str());
    g_signal_connect(n.status_icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                       auto* self = static_cast<Notifier*>(data);
                       if (self->spec.activate) self->spec.activate();
                     }),
                     &n);
    g_signal_connect(
        n.status_icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
          auto* self = static_cast<Notifier*>(data);
          if (!self->menu) return;
          gtk_menu_popup(GTK_MENU(self->menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
        }),
        &n);
  }
  gtk_status_icon_set_visible(n.status_icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

GtkWidget* build_gtk_menu(Notifier& n) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : n.spec.menu) {
    GtkWidget* w = item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!w) {
      g_object_ref_sink(menu);
      g_object_unref(menu);
      return nullptr;
    }
    if (!item.separator) {
      gtk_widget_set_sensitive(w, item.enabled);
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
  g_object_ref_sink(menu);
  return menu;
}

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
    g_object_unref(mi);
  }
  dbusmenu_server_set_root(server, root);
  g_object_unref(root);
  return server;
}

}  // namespace

std::optional<std::string> start_status_notifier(StatusNotifierSpec spec) {
  if (notifier()) return std::nullopt;
  auto* n = new Notifier{};
  n->spec = std::move(spec);
  n->menu = build_gtk_menu(*n);
  if (!n->menu) {
    delete n;
    return std::string("the tray menu item could not be created");
  }
  notifier() = n;

  GError* err = nullptr;
  n->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  g_clear_error(&err);
  if (!n->bus) {
    // No session bus: an XEmbed tray is the only kind there can be.
    show_status_icon(*n, true);
    return std::nullopt;
  }
  n->node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  static const GDBusInterfaceVTable vtable = {item_method, item_property, nullptr, {}};
  n->object_id =
      g_dbus_connection_register_object(n->bus, kItemPath, n->node->interfaces[0], &vtable, n, nullptr, &err);
  g_clear_error(&err);
  if (!n->object_id) {
    show_status_icon(*n, true);
    return std::nullopt;
  }
  n->menu_server = build_dbus_menu(*n);

  static int instance = 0;
  n->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++instance);
  n->own_id = g_bus_own_name_on_connection(
      n->bus, n->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, gpointer data) {
        auto& self = *static_cast<Notifier*>(data);
        self.name_owned = true;
        register_with_watcher(self);
      },
      +[](GDBusConnection*, const char*, gpointer data) { static_cast<Notifier*>(data)->name_owned = false; }, n,
      nullptr);
  // A watcher that comes (a panel started, or restarted) gets the item; while none runs, the XEmbed icon
  // stands in.
  n->watch_id = g_bus_watch_name_on_connection(
      n->bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, gpointer data) {
        auto& self = *static_cast<Notifier*>(data);
        self.watcher_present = true;
        show_status_icon(self, false);
        register_with_watcher(self);
      },
      +[](GDBusConnection*, const char*, gpointer data) {
        auto& self = *static_cast<Notifier*>(data);
        self.watcher_present = false;
        show_status_icon(self, true);
      },
      n, nullptr);
  return std::nullopt;
}

}  // namespace velto
