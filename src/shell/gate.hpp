// The command gate: decides what happens to a call by its name, the calling window and the grant.
#pragma once

#include <string>
#include <string_view>

#include "shell/context.hpp"

namespace shell {

struct GateDecision {
  enum Kind { Plugin, App, Reject } kind;
  std::string plugin;   // Plugin: the plugin's name
  std::string command;  // Plugin: the command within the plugin
  std::string error;    // Reject: the text the call fails with
};

// What the gate knows of the registered plugins.
struct PluginDirectory {
  virtual ~PluginDirectory() = default;
  virtual bool has_plugin(std::string_view plugin) const = 0;
  virtual bool has_command(std::string_view plugin, std::string_view command) const = 0;
};

// Plugin commands are named "plugin:<plugin>|<command>". Any other name goes to the app's handler.
GateDecision gate_command(const Capabilities& grant, const PluginDirectory& plugins, std::string_view name,
                          std::string_view window_label);

}  // namespace shell
