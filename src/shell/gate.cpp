/*
 * Names without the plugin prefix go to the app's handler and never reach the grant. The others
 * must name a known plugin, a known command and a window the grant allows, checked in that order;
 * the first check to fail supplies the error text.
 */
#include "shell/gate.hpp"

namespace shell {

GateDecision gate_command(const Capabilities& grant, const PluginDirectory& plugins, std::string_view name,
                          std::string_view window_label) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!name.starts_with(kPrefix)) return {GateDecision::App, {}, {}, {}};
  auto rest = name.substr(kPrefix.size());
  // The first bar splits the name: "plugin:a|b|c" is command "b|c" of plugin "a".
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {GateDecision::Reject, {}, {}, "Command " + std::string(name) + " not found"};
  auto plugin = rest.substr(0, bar);
  auto command = rest.substr(bar + 1);
  if (!plugins.has_plugin(plugin)) return {GateDecision::Reject, {}, {}, "plugin " + std::string(plugin) + " not found"};
  // An unknown command is named as such whatever the grant says of it.
  if (!plugins.has_command(plugin, command))
    return {GateDecision::Reject, {}, {}, "Command " + std::string(command) + " not found"};
  if (!grant.allows(name, window_label))
    return {GateDecision::Reject, {}, {}, "Command " + std::string(name) + " not allowed by ACL"};
  return {GateDecision::Plugin, std::string(plugin), std::string(command), {}};
}

}  // namespace shell
