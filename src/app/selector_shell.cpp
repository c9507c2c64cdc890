/*
 * Carries out the selector's window steps on GTK windows that are looked up by label at each call,
 * so no window pointer is kept between steps. Work that starts on another thread is queued to the
 * main thread, and its results travel in shared_ptr boxes that outlive a wait that gave up. A
 * selector step on a missing window throws shell::CommandError, while hiding and restoring for a
 * capture report a busy main thread as text. When the selector is destroyed, its backdrop is
 * dropped before the pending request is reported.
 */
#include "app/selector_shell.hpp"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "screen/x11/xcb_display.hpp"
#include "shell/window.hpp"

namespace velto {

namespace {
constexpr std::string_view kRegion = screen::kSelectorLabel;
constexpr std::string_view kMain = screen::kMainLabel;
}  // namespace

// The user may close the selector between two steps, so a missing window is an ordinary error here
// and never a null dereference.
shell::Window& AppSelectorShell::selector() {
  shell::Window* w = app_.get_window(kRegion);
  if (!w) throw shell::CommandError("Screenshot selector was closed");
  return *w;
}

bool AppSelectorShell::selector_exists() { return app_.get_window(kRegion) != nullptr; }
bool AppSelectorShell::main_exists() { return app_.get_window(kMain) != nullptr; }

std::optional<screen::ShellMonitor> AppSelectorShell::main_monitor() {
  shell::Window* w = app_.get_window(kMain);
  if (!w) return std::nullopt;
  auto m = w->current_monitor();
  if (!m) return std::nullopt;
  screen::ShellMonitor out;
  // The position stays signed because a monitor can lie left of or above the origin. Sizes are
  // clamped before the cast: a width of -1 would otherwise become 4294967295.
  out.frame = {m->position.x, m->position.y, uint32_t(std::max(0, m->size.width)),
               uint32_t(std::max(0, m->size.height))};
  out.scale = m->scale_factor;
  return out;
}

void AppSelectorShell::build_selector(const screen::SelectorWindowSettings& settings) {
  shell::WindowConfig c;
  c.label = settings.label;
  c.url = settings.page;
  c.title = settings.title;
  c.width = settings.width;
  c.height = settings.height;
  c.resizable = settings.resizable;
  c.maximizable = false;
  c.minimizable = false;
  c.visible = settings.visible;
  c.transparent = settings.transparent;  // the shell keeps it opaque where nothing composites
  c.decorations = settings.decorations;
  c.shadow = settings.shadow;
  c.always_on_top = settings.always_on_top;
  c.focus = settings.focused;
  c.focusable = settings.focusable;
  c.content_protected = settings.content_protected;
  shell::Window& w = app_.create_window(c);
  GtkWindow* gw = w.gtk_window();
  // A window that cannot be resized takes its requested size: the monitor's full frame.
  gtk_window_set_default_size(gw, int(std::lround(settings.width)), int(std::lround(settings.height)));
  // GTK gives a window that cannot be resized its requested size rather than its default size, so
  // the same rounded numbers are set here again (1279.6 becomes 1280).
  gtk_widget_set_size_request(GTK_WIDGET(gw), int(std::lround(settings.width)), int(std::lround(settings.height)));
  w.set_position(settings.x, settings.y, /*physical=*/false);
  // The native window exists from here on, so presenting without focus can raise it.
  gtk_widget_realize(GTK_WIDGET(gw));
}

void AppSelectorShell::close_selector() {
  // A selector that is already gone counts as closed, so this step does not throw.
  if (shell::Window* w = app_.get_window(kRegion)) w->close();
}

void AppSelectorShell::hide_selector() { selector().hide(); }

void AppSelectorShell::protect_selector() {
  if (auto err = set_capture_protection(app_, selector(), true)) throw shell::CommandError(*err);
}

void AppSelectorShell::set_selector_focusable(bool focusable) {
  GtkWindow* gw = selector().gtk_window();
  // Both are needed: the first governs focus while the window is up, the second only the moment it
  // is mapped.
  gtk_window_set_accept_focus(gw, focusable);
  gtk_window_set_focus_on_map(gw, focusable);
}

void AppSelectorShell::show_selector() { selector().show(); }
void AppSelectorShell::focus_selector() { selector().set_focus(); }

bool AppSelectorShell::raise_selector_without_focus() {
  shell::Window& w = selector();
  GtkWidget* widget = GTK_WIDGET(w.gtk_window());
  GdkWindow* native = gtk_widget_get_window(widget);
  // There is no native window before the widget is realized, which build_selector does; without
  // one nothing is shown.
  if (!native) return false;
  // Mapping a window that does not accept focus leaves the focus where it was.
  gtk_widget_show_all(widget);
  // Raising changes the stacking order only, whereas presenting the window would also ask for the
  // focus.
  gdk_window_raise(native);
  return true;
}

// Already on the main thread, the step has to run inline: queueing it and waiting would block the
// very thread that should run it. The step may still run after a wait that timed out, so it must
// share ownership of whatever it writes to, as window_query does with `place`.
void run_on_main_thread(shell::App& app, const std::function<void()>& step) {
  shell::Runtime& rt = app.runtime();
  if (rt.is_main_thread()) {
    step();
    return;
  }
  // Shared with the queued task: a timed-out wait must not leave it writing to a gone frame.
  struct Outcome {
    std::mutex mu;
    std::exception_ptr error;
  };
  auto out = std::make_shared<Outcome>();
  bool ran = rt.run_on_main_and_wait([out, step] {
    try {
      step();
    } catch (...) {
      // The exception must not unwind through the main loop, so it is kept here and thrown again
      // in the waiting thread.
      std::lock_guard lk(out->mu);
      out->error = std::current_exception();
    }
  });
  if (!ran) throw shell::CommandError(kMainThreadBusy);
  std::lock_guard lk(out->mu);
  if (out->error) std::rethrow_exception(out->error);
}

screen::WindowQuery window_query(shell::App& app, std::string_view label) {
  // The label is copied because the view may not outlive the call. The application is held by
  // reference and must outlive the query, which looks the window up afresh each time it is called.
  return [&app, label = std::string(label)]() -> std::optional<screen::WindowPlacement> {
    auto place = std::make_shared<std::optional<screen::WindowPlacement>>();
    run_on_main_thread(app, [&app, label, place] {
      shell::Window* w = app.get_window(label);
      if (!w) return;
      screen::WindowPlacement p;
      auto inner = w->inner_position();
      p.inner_x = inner.x;
      p.inner_y = inner.y;
      p.scale = w->scale_factor();
      if (auto m = w->current_monitor())
        p.monitor = screen::MonitorFrame{m->position.x, m->position.y, uint32_t(std::max(0, m->size.width)),
                                         uint32_t(std::max(0, m->size.height))};
      *place = p;
    });
    return *place;
  };
}

void prepare_selector_backdrop(shell::App& app) {
  auto* state = app.states().try_get<SelectorBackdrop>();
  if (!state) return;
  struct Facts {
    bool selector = false, composited = false;
  };
  auto facts = std::make_shared<Facts>();
  std::shared_ptr<const screen::Picture> picture;
  try {
    run_on_main_thread(app, [&app, facts] {
      facts->selector = app.get_window(kRegion) != nullptr;
      facts->composited = shell::Window::screen_shows_through();
    });
    if (facts->selector) return;
    if (!facts->composited) {
      if (auto place = window_query(app, kMain)()) {
        screen::x11::XcbDisplaySource source;
        const uint32_t display = screen::monitor_for_window(place->monitor, source).display_id;
        const screen::MonitorFrame bounds = source.display_bounds(display);
        auto whole = std::make_shared<screen::Picture>();
        screen::read_rows(source.capture_part(display, {0, 0, bounds.width, bounds.height}), *whole);
        // Handed over only once every row is read, so a throw halfway leaves `picture` null rather
        // than half filled.
        picture = std::move(whole);
      }
    }
  } catch (...) {
    // Without the picture the page is only dark: opening the selector must not fail for that.
  }
  // Reached after a failure too: storing null replaces the picture of an earlier selector, which
  // would show an outdated screen.
  screen::set_selector_backdrop(*state, std::move(picture));
}

std::vector<std::string> AppWindowsOnShell::labels() {
  std::vector<std::string> out;
  for (shell::Window* w : app_.windows()) out.push_back(w->label());
  return out;
}

shell::Window& AppWindowsOnShell::window(const std::string& label) {
  shell::Window* w = app_.get_window(label);
  if (!w) throw shell::CommandError("window not found");
  return *w;
}

bool AppWindowsOnShell::is_visible(const std::string& label) { return window(label).is_visible(); }
void AppWindowsOnShell::hide(const std::string& label) { window(label).hide(); }

std::optional<uintptr_t> AppWindowsOnShell::native(const std::string& label) {
  shell::Window* w = app_.get_window(label);
  if (!w) return std::nullopt;
  // A window that is gone gives nothing, while one that is not realized yet gives 0, because GTK
  // then returns a null native window.
  return reinterpret_cast<uintptr_t>(gtk_widget_get_window(GTK_WIDGET(w->gtk_window())));
}

void AppWindowsOnShell::show(const std::string& label) {
  GtkWidget* widget = GTK_WIDGET(window(label).gtk_window());
  gtk_widget_show_all(widget);
  if (GdkWindow* native = gtk_widget_get_window(widget)) gdk_window_raise(native);
}

screen::HideOutcome hide_windows_for_capture(shell::App& app) {
  auto out = std::make_shared<screen::HideOutcome>();
  bool ran = app.runtime().run_on_main_and_wait([&app, out] {
    // Built inside the task because its methods touch GTK windows.
    AppWindowsOnShell ops(app);
    *out = screen::hide_app_windows(ops);
  });
  if (!ran) out->failure = kMainThreadBusy;
  return *out;
}

std::optional<std::string> restore_windows_after_capture(shell::App& app, std::vector<screen::HiddenWindow>& hidden) {
  // The list is handed over and back, so a late-running task never touches the caller's copy.
  auto box =
      std::make_shared<std::pair<std::vector<screen::HiddenWindow>, std::optional<std::string>>>(hidden, std::nullopt);
  bool ran = app.runtime().run_on_main_and_wait([&app, box] {
    AppWindowsOnShell ops(app);
    box->second = screen::restore_app_windows(ops, box->first);
  });
  // On a time-out `hidden` keeps its entries, although the queued task may still show the windows
  // later.
  if (!ran) return std::string(kMainThreadBusy);
  hidden = box->first;
  return box->second;
}

void selector_destroyed(shell::App& app) {
  // The picture can be as large as a whole monitor, so it is released together with the window
  // that drew it, whether or not any requests are managed.
  if (auto* backdrop = app.states().try_get<SelectorBackdrop>()) screen::set_selector_backdrop(*backdrop, nullptr);
  auto* state = app.states().try_get<SelectorRequests>();
  if (!state) return;
  screen::on_selector_destroyed(
      *state, [&app](const shell::Json& request) { app.emit_to(kMain, "region-selector-closed", request); });
}

}  // namespace velto
