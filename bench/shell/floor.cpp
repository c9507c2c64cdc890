// The floor the shell figures are held against: a bare WebKitGTK window with one static page and a
// message handler that answers at once. It shares nothing with the program.
//   velto_shell_floor paint       ms from main() to the first frame of the page
//   velto_shell_floor invoke N    N page → native → page round trips; prints the gaps between arrivals (µs)
//   velto_shell_floor started N   the same from a page in the state a real page's calls meet: it has made
//                                 and dropped its start-up objects, and each call sends a keyed command and
//                                 turns the reply into a value, as any bridge must. For reference: it shows
//                                 how much of the program's tail is the page's garbage collector.
//   velto_shell_floor idle        shows the page until SIGTERM (its memory is read from outside)
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "page_wait.hpp"

namespace {

constexpr char kPage[] = "<!doctype html><html><body><h1>Velto</h1></body></html>";

WebKitWebView* open_window(WebKitUserContentManager* ucm) {
  auto* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      ctx, "floor",
      +[](WebKitURISchemeRequest* req, gpointer) {
        GInputStream* s = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
        webkit_uri_scheme_request_finish(req, s, sizeof kPage - 1, "text/html");
        g_object_unref(s);
      },
      nullptr, nullptr);
  auto* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 620, 640);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show_all(win);
  webkit_web_view_load_uri(view, "floor://localhost/index.html");
  return view;
}

int paint() {
  gtk_init(nullptr, nullptr);
  auto* view = open_window(webkit_user_content_manager_new());
  bench::wait_committed(view);
  bench::run_js(view, bench::first_frame());
  std::printf("%.1f\n", bench::since_start());
  return 0;
}

struct InvokeRun {
  bench::Arrivals arrivals;
  bool wrap;  // answer "[1,<message>]" rather than the message itself
};

gboolean answer(WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* reply, gpointer d) {
  auto* run = static_cast<InvokeRun*>(d);
  run->arrivals.stamp();
  if (!run->wrap) {
    webkit_script_message_reply_return_value(reply, v);
    return TRUE;
  }
  char* text = jsc_value_to_string(v);
  std::string wrapped = std::string("[1,") + text + "]";
  g_free(text);
  JSCValue* r = jsc_value_new_string(jsc_value_get_context(v), wrapped.c_str());
  webkit_script_message_reply_return_value(reply, r);
  g_object_unref(r);
  return TRUE;
}

// What a page's start-up leaves its collector: objects made and dropped.
constexpr char kStartUp[] = "let a = []; for (let i = 0; i < 100000; i++) a.push({ i, s: 'x' + i }); a = null; return 1;";
constexpr char kStartedCall[] =
    "window.webkit.messageHandlers.floor.postMessage(JSON.stringify({ k: '7f3a9c0e5b2d4f6a8c1e3b5d7f9a0c2e', c: 'ping', a: { i } }))"
    ".then(r => { const x = JSON.parse(r); if (x[0] === 1) return x[1]; throw x[1]; })";

int invoke(int calls, bool started) {
  gtk_init(nullptr, nullptr);
  InvokeRun run{bench::Arrivals(calls), started};
  auto* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(answer), &run);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", nullptr);
  auto* view = open_window(ucm);
  bench::wait_committed(view);
  if (started) bench::run_js(view, kStartUp);
  bench::run_js(view, bench::invoke_loop(started ? kStartedCall : "window.webkit.messageHandlers.floor.postMessage(JSON.stringify({ i }))", calls));
  run.arrivals.write(stdout);
  return 0;
}

int idle() {
  gtk_init(nullptr, nullptr);
  open_window(webkit_user_content_manager_new());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, +[](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "paint") return paint();
  if ((mode == "invoke" || mode == "started") && argc > 2) return invoke(std::atoi(argv[2]), mode == "started");
  if (mode == "idle") return idle();
  std::fprintf(stderr, "usage: %s paint|invoke N|started N|idle\n", argv[0]);
  return 2;
}
