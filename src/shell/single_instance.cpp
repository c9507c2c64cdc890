// Single instance: a lock file decides which process is the first; later launches connect to the first
// one's socket (both in the user's private runtime directory), hand over and end.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/app.hpp"
#include "shell/plugins.hpp"

namespace shell {

// With XDG_RUNTIME_DIR=/run/user/1000 and identifier "demo" the result is
// /run/user/1000/demo.sock. An empty variable counts as unset. The lock file's name is built from
// this path, so two launches meet only if both compute the same one.
std::string single_instance_socket_path(std::string_view identifier) {
  std::string dir;
  if (const char* rt = g_getenv("XDG_RUNTIME_DIR"); rt && *rt) {
    dir = rt;
  } else {
    // A private directory of our own in the temporary directory.
    dir = std::string(g_get_tmp_dir()) + "/" + std::string(identifier) + "-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
  }
  return dir + "/" + std::string(identifier) + ".sock";
}

namespace {

class SingleInstancePlugin : public SimplePlugin {
 public:
  SingleInstancePlugin(SecondInstance cb, std::vector<std::string> args)
      : SimplePlugin("single-instance"), cb_(std::move(cb)), args_(std::move(args)) {}

  ~SingleInstancePlugin() override {
    // The socket is unlinked while the lock is still held. Were the lock dropped first, a new
    // first instance could bind its socket here and have it deleted.
    if (service_) {
      g_socket_service_stop(service_);
      g_socket_listener_close(G_SOCKET_LISTENER(service_));
      g_object_unref(service_);
      unlink(socket_.c_str());
    }
    // Closing the descriptor gives up the lock. The lock file stays on disk, which does no harm:
    // what counts is the flock, not the file's existence.
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  void initialize(App& app) override {
    socket_ = single_instance_socket_path(app.context().config.identifier);
    std::string lock = socket_ + ".lock";
    // Close-on-exec matters because a flock belongs to the open file description: a child program
    // that inherited it would keep the lock after this process ended.
    lock_fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ >= 0 && flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      hand_over();
      // The process ends here whether or not the hand-over reached anyone. If the lock file could
      // not be opened, this branch is skipped and the process runs as a first instance.
      std::exit(0);
    }
    listen(app);
  }

 private:
  // Sends the arguments and working directory to the first instance, waiting at most ~1.5 s for it.
  void hand_over() {
    char* cwd = g_get_current_dir();
    // dump() without indentation escapes line breaks inside strings, so the final newline is the
    // only one and marks the end for serve(). Invalid UTF-8 in an argument or path is replaced
    // instead of throwing.
    std::string line = Json{{"args", args_}, {"cwd", cwd}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    g_free(cwd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < deadline) {
      GSocketClient* client = g_socket_client_new();
      // This timeout also holds for the connection's later reads and writes, so a first instance
      // that accepts but stays silent cannot hold this process in the read below.
      g_socket_client_set_timeout(client, 1);
      GSocketAddress* addr = g_unix_socket_address_new(socket_.c_str());
      GSocketConnection* conn = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(addr), nullptr, nullptr);
      g_object_unref(addr);
      g_object_unref(client);
      if (conn) {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn));
        g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
        char ack[4];
        // The content of the answer is not examined; the read just keeps this process waiting
        // until the line has been taken.
        g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(conn)), ack, sizeof ack, nullptr, nullptr);
        g_object_unref(conn);
        return;
      }
      // The first instance may still be starting: its socket is not bound yet.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void listen(App& app) {
    // A crashed instance leaves its socket file behind, and binding to an existing path fails.
    unlink(socket_.c_str());
    service_ = g_threaded_socket_service_new(2);
    GSocketAddress* addr = g_unix_socket_address_new(socket_.c_str());
    // The umask applies while bind creates the socket file, leaving it to the owner alone. It is
    // process-wide, hence restored at once.
    mode_t old = umask(0077);
    gboolean ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), addr, G_SOCKET_TYPE_STREAM,
                                                G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    umask(old);
    g_object_unref(addr);
    if (!ok) return;  // no hand-over possible; this instance runs on
    // Set before the service starts, because serve() reads it on a worker thread without a lock.
    app_ = &app;
    g_signal_connect(service_, "run",
                     G_CALLBACK(+[](GThreadedSocketService*, GSocketConnection* conn, GObject*, gpointer d) -> gboolean {
                       static_cast<SingleInstancePlugin*>(d)->serve(conn);
                       return TRUE;
                     }),
                     this);
    g_socket_service_start(service_);
  }

  // On a service thread: read one line (bounded), hand it to the main thread, acknowledge.
  void serve(GSocketConnection* conn) {
    GSocket* sock = g_socket_connection_get_socket(conn);
    g_socket_set_timeout(sock, 2);
    GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn)));
    gsize len = 0;
    char* line = g_data_input_stream_read_line(in, &len, nullptr, nullptr);
    g_object_unref(in);
    if (!line || len > 64 * 1024) {
      g_free(line);
      return;
    }
    // Parsing does not throw here: a malformed line gives a non-object, and the callback then runs
    // with empty arguments and directory.
    Json j = Json::parse(line, nullptr, false);
    g_free(line);
    std::vector<std::string> args;
    std::string cwd;
    if (j.is_object()) {
      if (j.contains("args") && j["args"].is_array())
        for (auto& a : j["args"])
          if (a.is_string()) args.push_back(a.get<std::string>());
      if (j.contains("cwd") && j["cwd"].is_string()) cwd = j["cwd"].get<std::string>();
    }
    App* app = app_;
    auto cb = cb_;
    // The task captures copies and the app pointer, not this, so it does not need the plugin to be
    // alive when it runs. The acknowledgement below means queued, not handled.
    app->runtime().run_on_main([app, cb, args = std::move(args), cwd = std::move(cwd)]() mutable {
      if (cb) cb(*app, std::move(args), std::move(cwd));
    });
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(conn)), "ok\n", 3, nullptr, nullptr, nullptr);
  }

  SecondInstance cb_;
  std::vector<std::string> args_;
  std::string socket_;
  int lock_fd_ = -1;
  GSocketService* service_ = nullptr;
  App* app_ = nullptr;
};

}  // namespace

// on_second is used if this process turns out to be the first, args if it is a later one.
std::unique_ptr<Plugin> single_instance_plugin(SecondInstance on_second, std::vector<std::string> args) {
  return std::make_unique<SingleInstancePlugin>(std::move(on_second), std::move(args));
}

}  // namespace shell
