// Opening web links in the user's browser: only URLs within the grant's scope, through GIO.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "shell/app.hpp"
#include "shell/plugins.hpp"

namespace shell {

namespace {

// GIO allocates err on failure, so its message is copied before g_clear_error frees it, and only
// then is the exception thrown. Inside a command, SimplePlugin::invoke turns that CommandError
// into a rejection with this text.
void launch_default(const std::string& url) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    std::string msg = err ? err->message : "unknown error";
    g_clear_error(&err);
    throw CommandError("Failed to open " + url + ": " + msg);
  }
}

class OpenerPlugin : public SimplePlugin {
 public:
  explicit OpenerPlugin(UrlLauncher launcher) : SimplePlugin("opener"), launch_(std::move(launcher)) {
    // Calling an empty std::function throws std::bad_function_call, and opener_plugin passes one
    // by default, so the GIO launcher takes its place here.
    if (!launch_) launch_ = launch_default;
    add("open_url", [this](App& app, Window&, const Json& a) {
      auto url = arg_string(a, "url");
      // A `with` that is missing or null passes; anything else is refused, even for a URL within
      // the scope. Both checks come before launch_, so a refused URL never reaches the launcher.
      if (!arg(a, "with").is_null()) throw CommandError("Not allowed to open url " + url + " with another application");
      if (!app.context().capabilities.opener_allows(url)) throw CommandError("Not allowed to open url " + url);
      launch_(url);
      return Json(nullptr);
    });
    // Not granted to pages; listed so the gate refuses them by the grant.
    for (const char* c : {"open_path", "reveal_item_in_dir"})
      add(c, [](App&, Window&, const Json&) -> Json { throw CommandError("not allowed"); });
  }

 private:
  UrlLauncher launch_;
};

class ClipboardPlugin : public SimplePlugin {
 public:
  ClipboardPlugin() : SimplePlugin("clipboard-manager") {
    add("write_text", [](App&, Window&, const Json& a) {
      auto text = arg_string(a, "text");
      GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(cb, text.c_str(), gint(text.size()));
      // Asks for the text to be kept by the desktop's clipboard manager, so it can still be pasted
      // after the program ends.
      gtk_clipboard_store(cb);
      return Json(nullptr);
    });
    for (const char* c : {"read_text", "write_html", "clear", "read_image", "write_image"})
      add(c, [](App&, Window&, const Json&) -> Json { throw CommandError("not allowed"); });
  }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin(UrlLauncher launcher) { return std::make_unique<OpenerPlugin>(std::move(launcher)); }
std::unique_ptr<Plugin> clipboard_plugin() { return std::make_unique<ClipboardPlugin>(); }

}  // namespace shell
