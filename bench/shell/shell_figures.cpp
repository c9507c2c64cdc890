// The shell's own figures, each held against the floor program beside it (floor.cpp):
//   velto_shell_figures start       ms from main() to the first frame of the first screen (sign-in here)
//   velto_shell_figures invoke N    N invoke round trips page → native → page; prints the gaps between
//                                   arrivals (µs)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "context/app_context.hpp"
#include "page_wait.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

namespace {

// The boot spinner is not a screen: the first screen is the route after it.
constexpr const char* kFirstScreen = "!!document.querySelector('[data-route]:not([data-route=\"boot\"])')";

int run(bool invoke, int calls) {
  bench::Arrivals arrivals(invoke ? calls : 0);
  shell::Builder b;
  b.invoke_handler([&](shell::Invocation& inv) {
    if (inv.command != "ping") return false;
    arrivals.stamp();
    inv.responder->resolve(inv.args);
    return true;
  });
  auto app = b.build(velto::app_context(velto::embedded_assets()));
  app->run([&](shell::App& a, shell::RunEvent ev) {
    if (ev != shell::RunEvent::Ready) return;
    auto* v = a.get_window("main")->web_view();
    bench::wait_committed(v);
    if (!invoke) {
      bench::run_js(v, bench::first_frame(kFirstScreen));
      std::printf("%.1f\n", bench::since_start());
    } else {
      bench::run_js(v, bench::invoke_loop("window.__VELTO__.invoke('ping', { i })", calls));
      arrivals.write(stdout);
    }
    a.exit(0);
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "start") return run(false, 0);
  if (mode == "invoke" && argc > 2) return run(true, std::atoi(argv[2]));
  std::fprintf(stderr, "usage: %s start|invoke N\n", argv[0]);
  return 2;
}
