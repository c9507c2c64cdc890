// Shell plugins: named groups of page-callable commands ("plugin:<name>|<command>") with hooks into the
// application's life. Every hook and command runs on the main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/command.hpp"
#include "shell/invoke.hpp"

namespace shell {

class App;
class Window;

enum class WindowEvent { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized, ScaleFactorChanged, ThemeChanged };

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual bool has_command(std::string_view command) const = 0;
  // Answers through inv.responder, now or later. `caller` is the calling window.
  virtual void invoke(App& app, Window& caller, const std::string& command, Invocation inv) = 0;

  // During the build, in registration order (GTK is initialised; no window exists yet).
  virtual void initialize(App&) {}
  // After a window and its webview are created, before it is first shown.
  virtual void window_created(App&, Window&) {}
  virtual void window_event(App&, Window&, WindowEvent) {}
  // When the event loop is about to end.
  virtual void exiting(App&) {}
};

// A plugin whose commands are plain functions of the arguments: a value answers, CommandError rejects
// with its text, any other exception rejects with its description.
class SimplePlugin : public Plugin {
 public:
  using Command = std::function<Json(App&, Window& caller, const Json& args)>;
  explicit SimplePlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool has_command(std::string_view c) const override { return commands_.count(std::string(c)) > 0; }
  void invoke(App& app, Window& caller, const std::string& command, Invocation inv) override;

 protected:
  void add(std::string command, Command fn) { commands_[std::move(command)] = std::move(fn); }

 private:
  std::string name_;
  std::map<std::string, Command> commands_;
};

// Argument helpers for plugin commands: a missing or mistyped key fails with a readable text.
const Json& arg(const Json& args, std::string_view key);
std::string arg_string(const Json& args, std::string_view key);
double arg_number(const Json& args, std::string_view key);
bool arg_bool(const Json& args, std::string_view key);

}  // namespace shell
