// The application: built once from a context, plugins, managed state and handlers; runs the GLib/GTK
// event loop on the main thread. This header carries no GTK type, so command logic can use it freely.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.hpp"
#include "shell/context.hpp"
#include "shell/gate.hpp"
#include "shell/invoke.hpp"
#include "shell/plugin.hpp"
#include "shell/runtime.hpp"
#include "shell/state.hpp"

struct _WebKitWebContext;

namespace shell {

// The custom scheme both windows load from: one origin, "velto://localhost".
inline constexpr std::string_view kScheme = "velto";
inline constexpr std::string_view kOrigin = "velto://localhost";

enum class RunEvent { Ready, ExitRequested, Exit };

class App : private PluginDirectory {
 public:
  using WindowEventHandler = std::function<void(App&, Window&, WindowEvent)>;
  // Returns an error text to stop start-up, or nothing.
  using SetupHook = std::function<std::optional<std::string>(App&)>;
  // Returns false when the name is not one of the app's commands.
  using InvokeHandler = std::function<bool(Invocation&)>;
  using RunEventHandler = std::function<void(App&, RunEvent)>;

  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return ctx_; }
  Runtime& runtime() { return *runtime_; }
  StateRegistry& states() { return states_; }
  template <class T>
  Managed<T>& state() {
    return states_.get<T>();
  }

  // $XDG_CONFIG_HOME/<identifier>, $XDG_DATA_HOME/<identifier>, $XDG_CACHE_HOME/<identifier>.
  std::filesystem::path config_dir() const;
  std::filesystem::path data_dir() const;
  std::filesystem::path cache_dir() const;

  // Windows (main thread only). Labels are unique.
  Window* get_window(std::string_view label);
  std::vector<Window*> windows();
  // Creates a labelled window whose webview loads the embedded page `config.url`; throws CommandError.
  Window& create_window(const WindowConfig& config);

  // Events to pages, from any thread: to every webview, or to those whose label is `target`.
  void emit(std::string_view event, const Json& payload);
  void emit_to(std::string_view target, std::string_view event, const Json& payload);

  // Ends the event loop with the code, from any thread.
  void exit(int code);
  int exit_code() const { return exit_code_.load(); }

  // Runs the event loop until exit; returns the exit code. Creates the configured windows and runs the
  // setup hook when the loop is ready; a failure there stops the program with "Failed to setup app: …".
  int run(RunEventHandler on_event = {});

  // One call from a page (main thread): the gate, then the plugin or the app's handler.
  void handle_call(Window& caller, Invocation inv);
  // The same by the caller's label (tests and tools); a plugin command needs the window to exist.
  void call(std::string_view window_label, Invocation inv);
  // The app's handler only: false when it does not know the name.
  bool dispatch_app_command(Invocation& inv);

  Plugin* plugin(std::string_view name);
  // Registered plugins, in order (the core ones first).
  std::vector<std::string_view> plugin_names() const;
  // The one web context of every webview (null until run()).
  _WebKitWebContext* web_context() const;
  // The random key the pages' bridge carries; calls without it are refused.
  const std::string& invoke_key() const { return invoke_key_; }
  // Extra script injected at document start after the bridge (tests use it; the program sets none).
  void add_init_script(std::string js) { extra_scripts_.push_back(std::move(js)); }
  const std::vector<std::string>& init_scripts() const { return extra_scripts_; }
  // Whether this build accepts WebDriver automation (set before run()).
  bool automation = false;
  // Whether the webviews offer WebKit's generated capture devices instead of real ones (test builds).
  bool mock_capture_devices = false;

 private:
  friend class Builder;
  friend class Window;
  struct Platform;
  explicit App(unsigned workers);
  bool has_plugin(std::string_view plugin) const override;
  bool has_command(std::string_view plugin, std::string_view command) const override;
  void window_event(Window& w, WindowEvent ev);
  void window_destroyed(Window& w);
  void eval_in(std::string_view target, const std::string& js);

  Context ctx_;
  std::unique_ptr<Runtime> runtime_;
  StateRegistry states_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  WindowEventHandler on_window_event_;
  SetupHook setup_;
  InvokeHandler invoke_handler_;
  std::vector<std::shared_ptr<Window>> windows_;
  std::unique_ptr<Platform> platform_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
  std::string invoke_key_;
  std::vector<std::string> extra_scripts_;
  bool headless_ = false;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder& plugin(std::unique_ptr<Plugin> p);
  template <class T>
  Builder& manage() {
    states_.push_back([](StateRegistry& r) { r.manage<T>(); });
    return *this;
  }
  Builder& on_window_event(App::WindowEventHandler h);
  Builder& setup(App::SetupHook h);
  Builder& invoke_handler(App::InvokeHandler h);
  // The worker pool's size; 0 (the default) sizes it by the machine's cores, 2 to 8.
  Builder& worker_threads(unsigned n);
  // Headless: no GTK, no windows (dispatcher tests). Otherwise GTK is initialised and the plugins are
  // initialised in order. Throws std::runtime_error when the build fails.
  std::unique_ptr<App> build(Context ctx, bool headless = false);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::function<void(StateRegistry&)>> states_;
  App::WindowEventHandler on_window_event_;
  App::SetupHook setup_;
  App::InvokeHandler invoke_handler_;
  unsigned workers_ = 0;
};

}  // namespace shell
