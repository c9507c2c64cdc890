// The command gate's decisions and texts.
#include <gtest/gtest.h>

#include <set>

#include "shell/gate.hpp"

namespace {

// A plugin counts as registered when at least one of its commands is in the set. The set differs
// from the grant below on purpose: `menu` is granted but absent here, while `set_title` is here
// but not granted.
struct Plugins : shell::PluginDirectory {
  std::set<std::pair<std::string, std::string>> commands{
      {"window", "set_size"}, {"window", "set_title"}, {"clipboard-manager", "write_text"},
      {"clipboard-manager", "read_text"}, {"opener", "open_url"}, {"updater", "check"}};
  bool has_plugin(std::string_view p) const override {
    for (auto& c : commands)
      if (c.first == p) return true;
    return false;
  }
  bool has_command(std::string_view p, std::string_view c) const override {
    return commands.count({std::string(p), std::string(c)}) > 0;
  }
};

// The window labels each entry is granted to. The cases use `other` as a label that is in no
// entry.
constexpr std::string_view kBoth[] = {"main", "region"};
// Sorted by command, as the generated grant is.
const shell::GrantEntry kEntries[] = {
    {"plugin:clipboard-manager|write_text", kBoth},
    {"plugin:menu|new", kBoth},
    {"plugin:opener|open_url", kBoth},
    {"plugin:window|inner_size", kBoth},
    {"plugin:window|set_size", kBoth},
};

// The cases fix the order of the answers. A name without the exact, case-sensitive `plugin:`
// prefix goes to the app from any window. After that come the missing `|`, the unregistered plugin
// and the unknown command, and the ACL text appears just when plugin and command both exist. So
// `plugin:nosuch|x`, which is also not granted, is told that the plugin is not found.
TEST(Gate, DecidesByNameWindowAndGrant) {
  shell::Capabilities grant{kEntries, {}, {}};
  Plugins plugins;
  struct Case {
    std::string name, window;
    shell::GateDecision::Kind kind;
    std::string error;
  } cases[] = {
      {"plugin:window|set_size", "main", shell::GateDecision::Plugin, ""},
      {"plugin:window|set_size", "region", shell::GateDecision::Plugin, ""},
      {"plugin:window|set_size", "other", shell::GateDecision::Reject, "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:window|set_title", "main", shell::GateDecision::Reject, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:clipboard-manager|read_text", "main", shell::GateDecision::Reject,
       "Command plugin:clipboard-manager|read_text not allowed by ACL"},
      {"plugin:updater|check", "main", shell::GateDecision::Reject, "Command plugin:updater|check not allowed by ACL"},
      // Granted, but the plugin has no such command.
      {"plugin:window|inner_size", "main", shell::GateDecision::Reject, "Command inner_size not found"},
      // Not granted, and the registered plugin has no such command: the unknown command is what is said,
      // from any window.
      {"plugin:window|no_such", "main", shell::GateDecision::Reject, "Command no_such not found"},
      {"plugin:opener|open_path", "region", shell::GateDecision::Reject, "Command open_path not found"},
      {"plugin:window|no_such", "other", shell::GateDecision::Reject, "Command no_such not found"},
      // Granted, but the plugin is not registered.
      {"plugin:menu|new", "main", shell::GateDecision::Reject, "plugin menu not found"},
      {"plugin:nosuch|x", "main", shell::GateDecision::Reject, "plugin nosuch not found"},
      {"plugin:window", "main", shell::GateDecision::Reject, "Command plugin:window not found"},
      {"quit_app", "main", shell::GateDecision::App, ""},
      {"anything", "region", shell::GateDecision::App, ""},
      {"Plugin:window|set_size", "main", shell::GateDecision::App, ""},
  };
  for (const auto& c : cases) {
    auto d = shell::gate_command(grant, plugins, c.name, c.window);
    // Both checks name the command and the window, because one loop serves all the cases.
    EXPECT_EQ(d.kind, c.kind) << c.name << " from " << c.window;
    EXPECT_EQ(d.error, c.error) << c.name << " from " << c.window;
  }
  // An accepted plugin call also carries its name split up: the part between the prefix and the
  // `|`, and the part after it.
  auto ok = shell::gate_command(grant, plugins, "plugin:window|set_size", "main");
  EXPECT_EQ(ok.plugin, "window");
  EXPECT_EQ(ok.command, "set_size");
}

}  // namespace
