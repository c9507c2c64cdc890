// What the shell figures and their floor share: a clock from process start, running a script in the
// page and waiting for it, and the invoke stamps taken on the native side as each call arrives.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline const Clock::time_point t0 = Clock::now();

inline double since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

inline std::string run_js(WebKitWebView* v, const std::string& body) {
  struct Wait {
    bool done = false;
    std::string text;
  } w;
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
  auto end = Clock::now() + std::chrono::seconds(60);
  while (!w.done && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  return w.text;
}

// Waits until the view has committed its page: a script run after that runs in the page.
inline void wait_committed(WebKitWebView* v) {
  bool committed = false;
  gulong id = g_signal_connect(v, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer d) {
                                 if (ev == WEBKIT_LOAD_COMMITTED) *static_cast<bool*>(d) = true;
                               }),
                               &committed);
  auto end = Clock::now() + std::chrono::seconds(30);
  while (!committed && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(v, id);
}

// Resolves once the page has loaded.
constexpr const char* kLoaded =
    "await new Promise(r => document.readyState === 'complete' ? r() : addEventListener('load', r, { once: true }));";

// Resolves once `ready` (a script expression) is true and two animation frames have passed after it,
// that is once what it waited for is on screen.
inline std::string first_frame(const std::string& ready = "true") {
  return std::string(kLoaded) + "await new Promise(r => { const ok = () => " + ready +
         "; if (ok()) return r();"
         " const o = new MutationObserver(() => { if (ok()) { o.disconnect(); r(); } });"
         " o.observe(document, { subtree: true, childList: true, attributes: true }); });"
         "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";
}

// The page side of the invoke figure: `calls` calls in a row, each sent when the last one answered.
// They start 2 s after the page loaded, once its own start-up work (first screen, prefetched chunks)
// is done: the figure is the round trip, not the page's start-up running beside it.
inline std::string invoke_loop(const std::string& call, int calls) {
  return std::string(kLoaded) + "await new Promise(r => setTimeout(r, 2000)); for (let i = 0; i < " + std::to_string(calls) +
         "; i++) await " + call + "; return 1;";
}

// Native arrival stamps: the gap between two arrivals is one whole round trip (answer to the page,
// the page's next call, its arrival), read on a clock finer than the page's.
class Arrivals {
 public:
  static constexpr int kWarmUp = 200;

  explicit Arrivals(int calls) { at_.reserve(static_cast<size_t>(calls)); }
  void stamp() { at_.push_back(Clock::now()); }

  // The gaps after the warm-up, in microseconds, one a line.
  void write(std::FILE* out) const {
    for (size_t i = kWarmUp + 1; i < at_.size(); ++i)
      std::fprintf(out, "%.1f\n", std::chrono::duration<double, std::micro>(at_[i] - at_[i - 1]).count());
  }

 private:
  std::vector<Clock::time_point> at_;
};

}  // namespace bench
