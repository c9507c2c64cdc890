// Files dragged in from other programs. WebKitGTK names such a file to the page only by its URI and
// hands it no file, so the shell keeps the local files of the last drag into each webview and gives
// the page the first of them when its drop asks: never a file the user did not drag there.
#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <map>
#include <memory>

#include "shell/app.hpp"
#include "shell/plugins.hpp"
#include "shell/window.hpp"

namespace shell {

std::vector<std::string> local_files(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    // Only local files: a link dragged from a browser names no file of this machine.
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path) paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

Json read_dropped_file(const std::string& path, size_t max_bytes) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw CommandError("That file is no longer there.");
  // A folder, a pipe or a device is not something to upload (and a pipe would block the read).
  if (!S_ISREG(st.st_mode)) throw CommandError("Only a file can be dropped here.");
  gchar* base = g_path_get_basename(path.c_str());
  std::string name = base;
  g_free(base);
  // Too large to read: named and sized only, so the page refuses it by its own limit and in its words.
  if (size_t(st.st_size) > max_bytes) return Json{{"name", name}, {"size", size_t(st.st_size)}};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CommandError("That file could not be opened.");
  std::string bytes;
  bytes.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  bytes.resize(got);
  gchar* data = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  Json out{{"name", name}, {"size", bytes.size()}, {"data", data}};
  g_free(data);
  return out;
}

namespace {

// Far above any upload limit of the page, so the page's own limit and its words apply; only keeps a
// huge file from being read into memory.
constexpr size_t kMaxDropBytes = 64u << 20;

class DropPlugin : public Plugin {
 public:
  std::string_view name() const override { return "drop"; }
  bool has_command(std::string_view c) const override { return c == "take_file"; }

  void window_created(App&, Window& w) override {
    auto* ctx = new Target{this, w.label()};
    g_signal_connect_data(w.web_view(), "drag-data-received", G_CALLBACK(on_data), ctx,
                          [](gpointer p, GClosure*) { delete static_cast<Target*>(p); }, GConnectFlags(0));
  }

  void window_event(App&, Window& w, WindowEvent ev) override {
    if (ev == WindowEvent::Destroyed) dragged_.erase(w.label());
  }

  // The first file of the caller's last drag, once; the read runs on the blocking pool.
  void invoke(App& app, Window& caller, const std::string&, Invocation inv) override {
    auto it = dragged_.find(caller.label());
    if (it == dragged_.end() || it->second.empty()) {
      inv.responder->reject("No file came with that drop.");  // the page matches this text
      return;
    }
    std::string path = it->second.front();
    dragged_.erase(it);
    app.runtime().spawn_blocking([path, responder = inv.responder] {
      try {
        responder->resolve(read_dropped_file(path, kMaxDropBytes));
      } catch (const std::exception& e) {
        responder->reject(e.what());
      }
    });
  }

 private:
  struct Target {
    DropPlugin* plugin;
    std::string label;
  };

  // WebKit asks for every offered form of the drag as it enters; the URI list names the files.
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer p) {
    auto* t = static_cast<Target*>(p);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    std::vector<std::string> list;
    for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
    g_strfreev(uris);
    t->plugin->dragged_[t->label] = local_files(list);
  }

  std::map<std::string, std::vector<std::string>> dragged_;
};

}  // namespace

std::unique_ptr<Plugin> drop_plugin() { return std::make_unique<DropPlugin>(); }

}  // namespace shell
