// Prints one figure per run:
//   shell_figures start    ms from main() to the first frame after the main page loaded (shell + real page)
//   shell_figures minimal  the same for a bare WebKitGTK window loading one static page
//   shell_figures invoke   median, p99 and mean of 1,000 invoke round trips (page → native → page), in ms
//                          (the page's clock has a coarse resolution; the mean comes from the total)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "context/app_context.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace {

const auto t0 = std::chrono::steady_clock::now();

double since_start() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); }

struct Wait {
  bool done = false;
  std::string text;
};

std::string run_js(WebKitWebView* v, const std::string& body) {
  Wait w;
  webkit_web_view_call_async_javascript_function(
      v, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer d) {
        auto* w = static_cast<Wait*>(d);
        JSCValue* r = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
        if (r) {
          char* t = jsc_value_to_string(r);
          w->text = t ? t : "";
          g_free(t);
          g_object_unref(r);
        }
        w->done = true;
      },
      &w);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!w.done && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  return w.text;
}

// The first frame after load: two animation frames once the document is complete.
constexpr const char* kFirstPaint =
    "await new Promise(r => document.readyState === 'complete' ? r() : addEventListener('load', r));"
    "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";

void wait_loaded(WebKitWebView* v) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (run_js(v, "return document.readyState === 'complete' && location.href !== 'about:blank' ? 1 : 0") == "1") return;
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  }
}

int minimal() {
  gtk_init(nullptr, nullptr);
  auto* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      ctx, "mini",
      +[](WebKitURISchemeRequest* req, gpointer) {
        static const char kPage[] = "<!doctype html><html><body><h1>Velto</h1></body></html>";
        GInputStream* s = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
        webkit_uri_scheme_request_finish(req, s, sizeof kPage - 1, "text/html");
        g_object_unref(s);
      },
      nullptr, nullptr);
  auto* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 620, 640);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(ctx));
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show_all(win);
  webkit_web_view_load_uri(view, "mini://localhost/index.html");
  wait_loaded(view);
  run_js(view, kFirstPaint);
  std::printf("%.1f\n", since_start());
  return 0;
}

int shell_mode(bool invoke) {
  shell::Builder b;
  b.invoke_handler([](shell::Invocation& inv) {
    if (inv.command != "ping") return false;
    inv.responder->resolve(inv.args);
    return true;
  });
  auto app = b.build(velto::app_context(velto::embedded_assets()));
  app->run([&](shell::App& a, shell::RunEvent ev) {
    if (ev != shell::RunEvent::Ready) return;
    auto* v = a.get_window("main")->web_view();
    wait_loaded(v);
    if (!invoke) {
      run_js(v, kFirstPaint);
      std::printf("%.1f\n", since_start());
    } else {
      auto out = run_js(v, R"(
        const t = [];
        const all = performance.now();
        for (let i = 0; i < 1050; i++) {
          const s = performance.now();
          await window.__VELTO__.invoke('ping', {i});
          if (i >= 50) t.push(performance.now() - s);
        }
        const mean = (performance.now() - all) / 1050;
        t.sort((a, b) => a - b);
        return t[Math.floor(t.length / 2)].toFixed(3) + ' ' + t[Math.floor(t.length * 0.99)].toFixed(3) + ' ' + mean.toFixed(3);)");
      std::printf("%s\n", out.c_str());
    }
    a.exit(0);
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "minimal") return minimal();
  if (mode == "start") return shell_mode(false);
  if (mode == "invoke") return shell_mode(true);
  std::fprintf(stderr, "usage: %s start|minimal|invoke\n", argv[0]);
  return 2;
}
