/*
 * Takes the program from its arguments to its exit code. The context is built first on a helper
 * thread, then moved into a builder that already holds the plugins, state and handlers, and the
 * event loop runs last. A failure to create the context or the application is printed to stderr
 * and gives exit code 101.
 */
#include "app/start.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "app/dispatch.hpp"
#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "context/app_context.hpp"
#include "shell/app.hpp"
#include "shell/plugins.hpp"

namespace velto {

namespace {

// Lives on the stack of build_context, which joins the thread before reading it; the join also
// makes the thread's writes visible.
struct ContextJob {
  std::optional<shell::Context> ctx;
  std::string error;
};

// The generated context is large; it is built on a thread with an 8 MiB stack.
std::optional<shell::Context> build_context() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  ContextJob job;
  pthread_t th;
  int rc = pthread_create(
      &th, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<ContextJob*>(p);
        // Linux allows 15 characters in a thread name and refuses longer ones; this one has 13.
        pthread_setname_np(pthread_self(), "velto-context");
        try {
          j->ctx = app_context(embedded_assets());
        } catch (const std::exception& e) {
          // An exception leaving a thread's start function would end the process, so it is turned
          // into text for the joining thread to print.
          j->error = e.what();
        } catch (...) {
          j->error = "unknown error";
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // Without a thread there is nothing to join, and the job was never touched.
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return std::nullopt;
  }
  pthread_join(th, nullptr);
  if (!job.ctx) std::fprintf(stderr, "the generated context failed during its creation: %s\n", job.error.c_str());
  return std::move(job.ctx);
}

}  // namespace

void manage_state(shell::Builder& builder) {
  builder.manage<CaptureState>()
      .manage<SelectorRequests>()
      .manage<PendingUpdate>()
      .manage<QuitRequest>()
      .manage<WindowPrivacy>()
      .manage<GoogleAttempt>()
      .manage<SelectorBackdrop>();
}

void configure(shell::Builder& builder, std::vector<std::string> args) {
  builder.plugin(shell::single_instance_plugin(on_second_instance, std::move(args)))
      .plugin(shell::window_state_plugin({.denylist = {"region"}, .filename = ".window-state.json"}))
      .plugin(shell::global_shortcut_plugin())
      .plugin(shell::opener_plugin())
      .plugin(shell::clipboard_plugin())
      .plugin(shell::drop_plugin())
      // The updater's own commands are not granted to pages; updates go through the app commands.
      .plugin(shell::stub_plugin("updater", {"check", "download", "install", "download_and_install"}));
  manage_state(builder);
  builder.on_window_event(handle_window_event).setup(setup_app).invoke_handler(dispatch_app_command);
}

int run(int argc, char** argv) {
  auto ctx = build_context();
  if (!ctx) return 101;

  set_launch_arguments(argv);
  shell::Builder builder;
  configure(builder, std::vector<std::string>(argv, argv + argc));

  std::unique_ptr<shell::App> app;
  try {
    app = builder.build(std::move(*ctx));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running Velto: %s\n", e.what());
    return 101;
  }
#ifdef VELTO_AUTOMATION
  // Test builds only: WebDriver may drive the main webview, whose camera is then WebKit's generated one.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) app->automation = app->mock_capture_devices = true;
#endif
  return app->run([](shell::App&, shell::RunEvent ev) {
    // Any event other than Ready takes this path, so a new kind of RunEvent would also run the
    // tray and privacy shutdown unless it is excluded here.
    if (ev != shell::RunEvent::Ready) tray_and_privacy_exiting();
  });
}

}  // namespace velto
