// The shell's plugins. The core ones (window, webview, event, app) are always present; the program
// registers the others with the builder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {

// "window": queries and changes of the calling window (or of `label`), monitors.
std::unique_ptr<Plugin> window_plugin();
// "webview": the webviews, their position and size.
std::unique_ptr<Plugin> webview_plugin();
// "event": listen, unlisten, emit, emit_to.
std::unique_ptr<Plugin> event_plugin();
// "app": name, identifier, version and the like.
std::unique_ptr<Plugin> app_plugin();

// "window-state": saves size, position, maximized, visible, decorations and full screen of each window
// not on the deny list, in <config dir>/<filename>, and restores them when the window is created.
struct WindowStateOptions {
  std::vector<std::string> denylist;
  std::string filename = ".window-state.json";
};
std::unique_ptr<Plugin> window_state_plugin(WindowStateOptions options = {});

// "single-instance": a second launch hands its arguments and working directory to the running instance
// and ends with status 0; the running one calls `on_second` on the main thread.
using SecondInstance = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;
std::unique_ptr<Plugin> single_instance_plugin(SecondInstance on_second, std::vector<std::string> args = {});
// Where the instance lock and socket live: $XDG_RUNTIME_DIR (or the temporary directory).
std::string single_instance_socket_path(std::string_view identifier);

// "global-shortcut": register, unregister, unregister_all, is_registered (X11 key grabs).
std::unique_ptr<Plugin> global_shortcut_plugin();
// The GTK accelerator for a shortcut text such as "CommandOrControl+Shift+K"; empty when invalid.
std::string gtk_accelerator(std::string_view shortcut);

// "opener": open_url within the grant's scope, through GIO (never a shell). The launcher may be
// replaced (tests); it throws CommandError on failure.
using UrlLauncher = std::function<void(const std::string& url)>;
std::unique_ptr<Plugin> opener_plugin(UrlLauncher launcher = {});

// "clipboard-manager": write_text (the other commands exist but are not granted to pages).
std::unique_ptr<Plugin> clipboard_plugin();

// "drop": take_file answers the first local file of the last drag from another program into the
// calling window ({name, size, data: Base64}; no data for a file over the read guard), once.
std::unique_ptr<Plugin> drop_plugin();
// The local paths among dragged URIs, in order.
std::vector<std::string> local_files(const std::vector<std::string>& uris);
// {name, size, data} of a regular file; {name, size} only when it is over max_bytes; CommandError with
// a readable text for what is no file to send.
Json read_dropped_file(const std::string& path, size_t max_bytes);

// A plugin that is registered (so its name is known to the gate) with commands that always fail.
std::unique_ptr<Plugin> stub_plugin(std::string name, std::vector<std::string> commands);

}  // namespace shell
