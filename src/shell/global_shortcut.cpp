// Global shortcuts through X key grabs on the root window. Each press is sent on the registering page's
// channel. The grab and the match are both by key code and modifiers, so a combination with Shift fires
// whatever character Shift makes of the key ("Ctrl+Shift+1" is Ctrl+"!" on most layouts).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cctype>
#include <map>

#include "shell/app.hpp"
#include "shell/plugins.hpp"

namespace shell {

namespace {

std::string lower(std::string_view s) {
  std::string o(s);
  for (auto& c : o) c = char(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

// Gives the X keysym name for a key as a page spells it, in any letter case, or an empty string
// for an unknown key. The table is tried first, then the patterns: "KeyA" gives "a", "Digit5"
// gives "5", "f12" gives "F12".
std::string key_name(std::string_view k) {
  static const std::map<std::string, std::string> named = {
      {"space", "space"},         {"enter", "Return"},       {"return", "Return"},     {"escape", "Escape"},
      {"esc", "Escape"},          {"tab", "Tab"},            {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"insert", "Insert"},       {"home", "Home"},          {"end", "End"},           {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},  {"up", "Up"},              {"down", "Down"},         {"left", "Left"},
      {"right", "Right"},         {"arrowup", "Up"},         {"arrowdown", "Down"},    {"arrowleft", "Left"},
      {"arrowright", "Right"},    {"plus", "plus"},          {"minus", "minus"},       {"equal", "equal"},
      {"comma", "comma"},         {"period", "period"},      {"slash", "slash"},       {"backslash", "backslash"},
      {"backquote", "grave"},     {"semicolon", "semicolon"}, {"quote", "apostrophe"}, {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"}, {"=", "equal"},      {"-", "minus"},           {",", "comma"},
      {".", "period"},            {"/", "slash"},            {"`", "grave"},           {";", "semicolon"},
      {"'", "apostrophe"},        {"[", "bracketleft"},      {"]", "bracketright"},    {"\\", "backslash"},
  };
  std::string l = lower(k);
  if (auto it = named.find(l); it != named.end()) return it->second;
  if (l.size() == 4 && l.starts_with("key") && std::isalpha(static_cast<unsigned char>(l[3]))) return l.substr(3);
  if (l.size() == 6 && l.starts_with("digit") && std::isdigit(static_cast<unsigned char>(l[5]))) return l.substr(5);
  if (l.size() == 1 && std::isalnum(static_cast<unsigned char>(l[0]))) return l;
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f' && std::isdigit(static_cast<unsigned char>(l[1]))) {
    int n = std::atoi(l.c_str() + 1);
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  return {};
}

}  // namespace

// Rewrites a shortcut as a GTK accelerator, "Ctrl+Shift+KeyA" becoming "<Control><Shift>a", or
// returns an empty string when a part is unknown. The last part is the key and those before it
// must be modifiers. Plugin code uses the result both as the map key and as the source of the
// grab.
std::string gtk_accelerator(std::string_view shortcut) {
  std::string mods, key;
  size_t start = 0;
  std::vector<std::string> parts;
  // "+" separates parts; a trailing "+" (as in "Ctrl++") is the key itself.
  while (start <= shortcut.size()) {
    auto at = shortcut.find('+', start);
    // In "Ctrl++" the first "+" at 4 ends "Ctrl"; the search from 5 finds the last one right at
    // its start, so it is taken as the key.
    if (at == start && at + 1 == shortcut.size()) {
      parts.emplace_back("+");
      break;
    }
    if (at == std::string_view::npos) {
      // For "Ctrl+" start equals the size here, which adds an empty last part; key_name knows no
      // such key, so the shortcut is refused.
      parts.emplace_back(shortcut.substr(start));
      break;
    }
    parts.emplace_back(shortcut.substr(start, at - start));
    start = at + 1;
  }
  if (parts.empty()) return {};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "commandorcontrol" || m == "cmdorctrl" || m == "control" || m == "ctrl" || m == "command" || m == "cmd")
      mods += "<Control>";
    else if (m == "alt" || m == "option")
      mods += "<Alt>";
    else if (m == "shift")
      mods += "<Shift>";
    else if (m == "super" || m == "meta")
      mods += "<Super>";
    else
      return {};
  }
  key = parts.back() == "+" ? "plus" : key_name(parts.back());
  if (key.empty()) return {};
  std::string accel = mods + key;
  guint k = 0;
  GdkModifierType mt;
  // GTK reports a text it can't parse through a key value of 0, so an accelerator returned from
  // here is known to parse again in grab_of.
  gtk_accelerator_parse(accel.c_str(), &k, &mt);
  return k ? accel : std::string();
}

namespace {

// One combination as the X server sees it: a key code and the real modifiers held with it.
struct KeyGrab {
  KeyCode keycode = 0;
  unsigned mods = 0;
};

// An event's state also carries Caps Lock, pointer buttons and the keyboard group; this mask
// leaves them out of the comparison.
constexpr unsigned kCombinedMods = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Registering turns the text into an accelerator, that into a KeyGrab, grabs it on the root window
// and stores it in bound_. From then on X delivers the key to this program and filter looks it up
// there and sends the press on the entry's channel.
class GlobalShortcutPlugin : public Plugin {
 public:
  std::string_view name() const override { return "global-shortcut"; }
  bool has_command(std::string_view c) const override {
    return c == "register" || c == "unregister" || c == "unregister_all" || c == "is_registered";
  }

  // The grabs go first, because ungrab does nothing once root_ is null. The filter holds a bare
  // pointer to this plugin, so it must be removed before the plugin is destroyed.
  void exiting(App&) override {
    for (auto& [accel, e] : bound_) ungrab(e.grab);
    bound_.clear();
    if (root_) gdk_window_remove_filter(root_, &GlobalShortcutPlugin::filter, this);
    root_ = nullptr;
  }

  void invoke(App&, Window&, const std::string& command, Invocation inv) override {
    try {
      inv.responder->resolve(run(command, inv));
    } catch (const std::exception& e) {
      inv.responder->reject(e.what());
    }
  }

 private:
  struct Entry {
    std::string shortcut;
    ChannelPtr channel;
    int id;
    KeyGrab grab;
    // Set by the press that was sent and cleared by the key's release; repeats in between are
    // dropped.
    bool down = false;
  };

  // Accepts a single string or a list of strings. An empty list is valid and leaves the caller
  // nothing to do.
  static std::vector<std::string> shortcuts(const Json& a) {
    const auto& s = arg(a, "shortcuts");
    std::vector<std::string> out;
    if (s.is_string()) out.push_back(s.get<std::string>());
    else if (s.is_array())
      for (auto& x : s) {
        if (!x.is_string()) throw CommandError("invalid args `shortcuts`: expected a list of shortcuts");
        out.push_back(x.get<std::string>());
      }
    else
      throw CommandError("invalid args `shortcuts`: expected a list of shortcuts");
    return out;
  }

  static std::string accel_of(const std::string& s) {
    auto a = gtk_accelerator(s);
    if (a.empty()) throw CommandError("Couldn't parse shortcut " + s);
    return a;
  }

  // The X display, once, with the root window's filter installed; throws where there is no X11.
  Display* display() {
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd || !GDK_IS_X11_DISPLAY(gd)) throw CommandError("Global shortcuts need an X11 session");
    Display* xd = GDK_DISPLAY_XDISPLAY(gd);
    if (!root_) {
      root_ = gdk_get_default_root_window();
      gdk_window_add_filter(root_, &GlobalShortcutPlugin::filter, this);
      // Caps Lock, Num Lock and Scroll Lock must not change what a combination is.
      ignorable_ = LockMask | XkbKeysymToModifiers(xd, XK_Num_Lock) | XkbKeysymToModifiers(xd, XK_Scroll_Lock);
    }
    return xd;
  }

  KeyGrab grab_of(const std::string& accel, const std::string& shortcut) {
    // Called first because it also sets root_ and ignorable_, which the grab and the filter depend
    // on.
    Display* xd = display();
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accel.c_str(), &keyval, &mods);
    // GTK parses "<Super>" into a virtual modifier bit that means nothing in an X grab. The keymap
    // adds the real modifier behind it, often Mod4, and the mask below then drops the virtual bit.
    gdk_keymap_map_virtual_modifiers(gdk_keymap_get_for_display(gdk_display_get_default()), &mods);
    KeyGrab g{XKeysymToKeycode(xd, keyval), static_cast<unsigned>(mods) & kCombinedMods};
    // A key code of 0 means no key of the current keyboard mapping produces this keysym. It must
    // not reach XGrabKey, where 0 is AnyKey and would grab the whole keyboard.
    if (g.keycode == 0) throw CommandError("Couldn't parse shortcut " + shortcut);
    return g;
  }

  // Every combination of the lock modifiers on top of the grab's own.
  template <typename F>
  void each_variant(const KeyGrab& g, F&& f) const {
    // X matches a grab's modifiers exactly, so each lock state needs a grab of its own. Counting
    // up and keeping only the subsets finds them: with Caps Lock 2 and Num Lock 16, ignorable_ is
    // 18 and the extras are 0, 2, 16 and 18.
    for (unsigned extra = 0; extra <= ignorable_; ++extra)
      if ((extra & ~ignorable_) == 0) f(g.mods | extra);
  }

  // False when another X client holds the combination; nothing is left grabbed then.
  bool grab(const KeyGrab& g) {
    Display* xd = display();
    GdkDisplay* gd = gdk_display_get_default();
    const ::Window root = GDK_WINDOW_XID(root_);
    // XGrabKey reports a refusal later, as an X error that would end the program if it weren't
    // trapped. Popping the trap waits for the server, so the result covers all variants.
    gdk_x11_display_error_trap_push(gd);
    each_variant(g, [&](unsigned m) { XGrabKey(xd, g.keycode, m, root, False, GrabModeAsync, GrabModeAsync); });
    if (gdk_x11_display_error_trap_pop(gd) == 0) return true;
    // Some variants may have been granted before one was refused; this releases them.
    ungrab(g);
    return false;
  }

  void ungrab(const KeyGrab& g) {
    // Without root_ no grab was ever made, or exiting has already released them.
    if (!root_) return;
    GdkDisplay* gd = gdk_display_get_default();
    Display* xd = GDK_DISPLAY_XDISPLAY(gd);
    gdk_x11_display_error_trap_push(gd);
    each_variant(g, [&](unsigned m) { XUngrabKey(xd, g.keycode, m, GDK_WINDOW_XID(root_)); });
    gdk_x11_display_error_trap_pop_ignored(gd);
  }

  // A name that matches none of the first three is answered as is_registered, so a new command
  // needs a branch here as well as its name in has_command.
  Json run(const std::string& command, Invocation& inv) {
    const auto& a = inv.args;
    if (command == "register") {
      auto list = shortcuts(a);
      if (!inv.channel_reader) throw CommandError("invalid args `handler`: expected a channel");
      ChannelPtr ch;
      try {
        // Read before the first grab, so a bad handler leaves no key grabbed.
        ch = inv.channel_reader(arg(a, "handler"));
      } catch (const std::exception& e) {
        throw CommandError(std::string("invalid args `handler`: ") + e.what());
      }
      for (auto& s : list) {
        auto accel = accel_of(s);
        // X lets the same client grab a combination twice, so our own duplicates must be caught
        // here. "A" and "KeyA" both give "a" and count as one.
        if (bound_.count(accel)) throw CommandError("Shortcut " + s + " is already registered");
        auto g = grab_of(accel, s);
        if (!grab(g)) throw CommandError("Shortcut " + s + " is in use by another application");
        bound_[accel] = Entry{s, ch, next_id_++, g};
      }
      return nullptr;
    }
    if (command == "unregister") {
      for (auto& s : shortcuts(a)) {
        auto accel = accel_of(s);
        // A shortcut that isn't bound is passed over without an error; one that can't be parsed
        // still throws.
        if (auto it = bound_.find(accel); it != bound_.end()) {
          ungrab(it->second.grab);
          bound_.erase(it);
        }
      }
      return nullptr;
    }
    if (command == "unregister_all") {
      for (auto& [accel, e] : bound_) ungrab(e.grab);
      bound_.clear();
      return nullptr;
    }
    // is_registered
    const auto& s = arg(a, "shortcut");
    if (!s.is_string()) throw CommandError("invalid args `shortcut`: expected a shortcut");
    return bound_.count(accel_of(s.get<std::string>())) > 0;
  }

  // A held key repeats its press: only the first one counts, until the key is released.
  static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer data) {
    auto* self = static_cast<GlobalShortcutPlugin*>(data);
    const auto* ev = static_cast<XEvent*>(raw);
    if (ev->type != KeyPress && ev->type != KeyRelease) return GDK_FILTER_CONTINUE;
    // With Num Lock on, Ctrl+A arrives as 4 | 16; taking away the lock bits leaves 4, the value
    // stored in the grab.
    const unsigned mods = ev->xkey.state & kCombinedMods & ~self->ignorable_;
    for (auto& [accel, e] : self->bound_) {
      if (e.grab.keycode != ev->xkey.keycode) continue;
      // A release is matched by key code alone, since the modifiers may have been let go before
      // the key.
      if (ev->type == KeyRelease) {
        e.down = false;
        continue;
      }
      if (e.grab.mods != mods || e.down) continue;
      e.down = true;
      e.channel->send(Json{{"shortcut", e.shortcut}, {"id", e.id}, {"state", "Pressed"}});
    }
    return GDK_FILTER_CONTINUE;
  }

  // Keyed by the text from gtk_accelerator, not by the page's spelling, which Entry keeps for the
  // message.
  std::map<std::string, Entry> bound_;
  // Null until display() first succeeds and again after exiting; also marks whether the filter is
  // installed.
  GdkWindow* root_ = nullptr;
  unsigned ignorable_ = LockMask;
  int next_id_ = 1;
};

}  // namespace

std::unique_ptr<Plugin> global_shortcut_plugin() { return std::make_unique<GlobalShortcutPlugin>(); }

}  // namespace shell
