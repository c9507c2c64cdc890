/*
 * Looks up a command by name, runs it and turns its outcome into an answer: a returned value
 * resolves, an exception rejects with its text. The argument readers share one lookup that yields
 * null for a missing key, so a missing key and an explicit null fail the same type check. They
 * throw CommandError, which lets a command read its arguments without handling errors itself.
 */
#include "shell/plugin.hpp"

namespace shell {

void SimplePlugin::invoke(App& app, Window& caller, const std::string& command, Invocation inv) {
  auto it = commands_.find(command);
  if (it == commands_.end()) {
    inv.responder->reject("Command " + command + " not found");
    return;
  }
  try {
    inv.responder->resolve(it->second(app, caller, inv.args));
  } catch (const CommandError& e) {
    inv.responder->reject(e.what());
  } catch (const std::exception& e) {
    inv.responder->reject(e.what());
  }
}

const Json& arg(const Json& args, std::string_view key) {
  // Static, because the function returns a reference that must outlive the call.
  static const Json kNull;
  if (!args.is_object()) return kNull;
  auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

std::string arg_string(const Json& args, std::string_view key) {
  const auto& v = arg(args, key);
  if (!v.is_string()) throw CommandError("invalid args `" + std::string(key) + "`: expected a string");
  return v.get<std::string>();
}

double arg_number(const Json& args, std::string_view key) {
  const auto& v = arg(args, key);
  if (!v.is_number()) throw CommandError("invalid args `" + std::string(key) + "`: expected a number");
  return v.get<double>();
}

bool arg_bool(const Json& args, std::string_view key) {
  const auto& v = arg(args, key);
  if (!v.is_boolean()) throw CommandError("invalid args `" + std::string(key) + "`: expected a boolean");
  return v.get<bool>();
}

}  // namespace shell
