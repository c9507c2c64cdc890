// Drives the real shell under X: an App built from the program's generated context, with test
// commands, whose main window loads the embedded main page; scripts run in the page from outside.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "shell/app.hpp"
#include "shell/plugins.hpp"
#include "shell/window.hpp"

namespace shell_test {

using shell::Json;

// Iterates the main loop until `done` or the timeout; false on timeout.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Result of a page script: {"ok":true,"value":…} or {"ok":false,"error":…,"type":"string"|…}.
inline Json page_eval(shell::Window& w, const std::string& expr) {
  std::string body = "try { const v = await (" + expr +
                     "); return JSON.stringify({ok: true, value: v === undefined ? null : v}); }"
                     " catch (e) { return JSON.stringify({ok: false, error: typeof e === 'string' ? e : String(e),"
                     " type: typeof e}); }";
  struct State {
    bool done = false;
    std::string text;
  } st;
  webkit_web_view_call_async_javascript_function(
      w.web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer d) {
        auto* s = static_cast<State*>(d);
        GError* err = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
        if (v) {
          char* t = jsc_value_to_string(v);
          s->text = t ? t : "";
          g_free(t);
          g_object_unref(v);
        } else {
          s->text = Json{{"ok", false}, {"error", err ? err->message : "?"}, {"type", "script"}}.dump();
          g_clear_error(&err);
        }
        s->done = true;
      },
      &st);
  if (!pump_until([&] { return st.done; })) return Json{{"ok", false}, {"error", "timeout"}, {"type", "timeout"}};
  return Json::parse(st.text, nullptr, false);
}

// Runs the app's loop; `body` gets the main window on the main thread once its page has loaded and the
// bridge is there, then the loop ends.
inline void run_with_main_page(shell::App& app, const std::function<void(shell::Window&)>& body) {
  bool ran = false;
  app.run([&](shell::App& a, shell::RunEvent ev) {
    if (ev != shell::RunEvent::Ready) return;
    auto* w = a.get_window("main");
    ASSERT_NE(w, nullptr);
    bool loaded = pump_until([&] {
      auto r = page_eval(*w, "document.readyState === 'complete' && typeof window.__VELTO__ === 'object'");
      return r.value("value", Json(false)) == true;
    });
    EXPECT_TRUE(loaded) << "the main page did not load";
    if (loaded) body(*w);
    ran = true;
    a.exit(0);
  });
  EXPECT_TRUE(ran);
}

class ShellX11 : public ::testing::Test {
 protected:
  // The builder before build(); tests add plugins and commands.
  shell::Builder builder;
  std::unique_ptr<shell::App> app;

  std::filesystem::path dirs;

  ~ShellX11() override {
    app.reset();
    // The web process may still be writing its shader cache here: what it adds meanwhile stays behind.
    std::error_code ignored;
    if (!dirs.empty()) std::filesystem::remove_all(dirs, ignored);
  }

  void build(shell::App::InvokeHandler handler) {
    // Private website data and state per test process: tests run in parallel.
    char tmpl[] = "/tmp/velto-shell-test-XXXXXX";
    if (mkdtemp(tmpl)) {
      dirs = tmpl;
      setenv("XDG_CONFIG_HOME", (dirs / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (dirs / "data").c_str(), 1);
      setenv("XDG_CACHE_HOME", (dirs / "cache").c_str(), 1);
    }
    builder.invoke_handler(std::move(handler));
    app = builder.build(velto::app_context(velto::embedded_assets()));
    // Records policy violations from the first moment of every page.
    app->add_init_script(
        "window.__violations = []; document.addEventListener('securitypolicyviolation',"
        " e => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));");
  }

  void run(const std::function<void(shell::Window&)>& body) { run_with_main_page(*app, body); }
};

}  // namespace shell_test
