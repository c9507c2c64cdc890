// Global shortcuts through X key grabs (keybinder). Each press is sent on the registering page's channel.
#include <gtk/gtk.h>
#include <keybinder.h>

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

std::string gtk_accelerator(std::string_view shortcut) {
  std::string mods, key;
  size_t start = 0;
  std::vector<std::string> parts;
  // "+" separates parts; a trailing "+" (as in "Ctrl++") is the key itself.
  while (start <= shortcut.size()) {
    auto at = shortcut.find('+', start);
    if (at == start && at + 1 == shortcut.size()) {
      parts.emplace_back("+");
      break;
    }
    if (at == std::string_view::npos) {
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
  gtk_accelerator_parse(accel.c_str(), &k, &mt);
  return k ? accel : std::string();
}

namespace {

class GlobalShortcutPlugin : public Plugin {
 public:
  std::string_view name() const override { return "global-shortcut"; }
  bool has_command(std::string_view c) const override {
    return c == "register" || c == "unregister" || c == "unregister_all" || c == "is_registered";
  }
  void initialize(App&) override { keybinder_init(); }
  ~GlobalShortcutPlugin() override {
    for (auto& [accel, e] : bound_) keybinder_unbind_all(accel.c_str());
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
  };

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

  Json run(const std::string& command, Invocation& inv) {
    const auto& a = inv.args;
    if (command == "register") {
      auto list = shortcuts(a);
      if (!inv.channel_reader) throw CommandError("invalid args `handler`: expected a channel");
      ChannelPtr ch;
      try {
        ch = inv.channel_reader(arg(a, "handler"));
      } catch (const std::exception& e) {
        throw CommandError(std::string("invalid args `handler`: ") + e.what());
      }
      for (auto& s : list) {
        auto accel = accel_of(s);
        if (bound_.count(accel)) throw CommandError("Shortcut " + s + " is already registered");
        auto* e = new Entry{s, ch, next_id_++};
        if (!keybinder_bind_full(accel.c_str(), &GlobalShortcutPlugin::pressed, e,
                                 [](gpointer p) { delete static_cast<Entry*>(p); })) {
          delete e;
          throw CommandError("Shortcut " + s + " is in use by another application");
        }
        bound_[accel] = e;
      }
      return nullptr;
    }
    if (command == "unregister") {
      for (auto& s : shortcuts(a)) {
        auto accel = accel_of(s);
        if (bound_.erase(accel)) keybinder_unbind_all(accel.c_str());
      }
      return nullptr;
    }
    if (command == "unregister_all") {
      for (auto& [accel, e] : bound_) keybinder_unbind_all(accel.c_str());
      bound_.clear();
      return nullptr;
    }
    // is_registered
    const auto& s = arg(a, "shortcut");
    if (!s.is_string()) throw CommandError("invalid args `shortcut`: expected a shortcut");
    return bound_.count(accel_of(s.get<std::string>())) > 0;
  }

  static void pressed(const char*, void* data) {
    auto* e = static_cast<Entry*>(data);
    e->channel->send(Json{{"shortcut", e->shortcut}, {"id", e->id}, {"state", "Pressed"}});
  }

  std::map<std::string, Entry*> bound_;
  int next_id_ = 1;
};

}  // namespace

std::unique_ptr<Plugin> global_shortcut_plugin() { return std::make_unique<GlobalShortcutPlugin>(); }

}  // namespace shell
