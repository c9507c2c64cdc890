/*
 * Finds which process owns the window under a root point, reads and moves the pointer, and turns
 * line counts into wheel clicks for the scrolling capture. The owner lookup takes the topmost
 * visible child of the root that holds the point, descends from it to the client window carrying
 * WM_STATE, and reads that window's pid property. Requests go over the calling thread's connection
 * and the atom cache is per thread too. The class methods turn exceptions, such as a display that
 * cannot be opened, into an empty or false result or into doing nothing, while the free
 * window_owner_at lets them through.
 */
#include "screen/x11/scroll_platform.hpp"

#include "screen/x11/connection.hpp"
#include "screen/x11/xcb_display.hpp"

#include <xcb/xtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <thread>

namespace screen::x11 {

namespace {

// The 1 asks for existing atoms only: a name that nobody has interned gives XCB_ATOM_NONE, the
// same as a failed reply, and both property readers take that as "not there".
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Atoms of this thread's connection.
struct Atoms {
  xcb_connection_t* c = nullptr;
  xcb_atom_t wm_state = XCB_ATOM_NONE, net_wm_pid = XCB_ATOM_NONE;
};

const Atoms& atoms(xcb_connection_t* c) {
  thread_local Atoms a;
  // Atoms are tied to the connection they were asked on, so another connection pointer makes this
  // ask again. That costs two round trips; later calls cost none.
  if (a.c != c) a = {c, atom(c, "WM_STATE"), atom(c, "_NET_WM_PID")};
  return a;
}

bool has_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return false;
  // Asks for zero bytes of the value because the type alone answers: the server reports type None
  // for a property the window lacks.
  auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_ANY, 0, 0), nullptr));
  return r && r->type != XCB_ATOM_NONE;
}

std::optional<int64_t> pid_of(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  // Asks for one 32-bit unit of type CARDINAL. A property of another type comes back without its
  // value, which the length test turns into no pid.
  auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return std::nullopt;
  return static_cast<int64_t>(*static_cast<const uint32_t*>(xcb_get_property_value(r.get())));
}

// A visible child and where it lies in its parent, outer border included.
struct Child {
  xcb_window_t window = 0;
  // Relative to the parent's inner origin. The position is the outer corner of the border, and
  // width and height count the border on both sides.
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t border = 0;
};

// The viewable input-output children of `parent`, top first. Requests are pipelined.
std::vector<Child> visible_children(xcb_connection_t* c, xcb_window_t parent) {
  auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
  if (!tree) return {};
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> attr(n);
  std::vector<xcb_get_geometry_cookie_t> geom(n);
  // All requests go out before the first reply is awaited, so many children cost about one round
  // trip instead of two each.
  for (int i = 0; i < n; ++i) {
    attr[i] = xcb_get_window_attributes(c, kids[i]);
    geom[i] = xcb_get_geometry(c, kids[i]);
  }
  std::vector<Child> out;
  for (int i = n - 1; i >= 0; --i) {  // the tree lists bottom to top
    // Both replies are fetched before the tests, so that a skipped child leaves none waiting in
    // the connection. A child destroyed since the tree query has no reply and is skipped.
    auto a = reply(xcb_get_window_attributes_reply(c, attr[i], nullptr));
    auto g = reply(xcb_get_geometry_reply(c, geom[i], nullptr));
    if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    // A window 100 wide with a border of 2 is listed as 104 wide.
    out.push_back({kids[i], g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width, g->border_width});
  }
  return out;
}

// The right and bottom edges are outside: a child at x 10 with width 5 holds 10 to 14.
bool contains(const Child& w, int32_t x, int32_t y) {
  return x >= w.x && y >= w.y && x < w.x + w.width && y < w.y + w.height;
}

// The client inside a top-level window: the window with WM_STATE under the point, else any window with
// WM_STATE below it (the point is on a frame's decoration), else the top-level itself (override-redirect
// windows and sessions without a window manager).
xcb_window_t client_of(xcb_connection_t* c, xcb_window_t top, int32_t x, int32_t y, xcb_atom_t wm_state) {
  xcb_window_t w = top;
  // Limited to eight levels, as each one costs several round trips.
  for (int depth = 0; depth < 8; ++depth) {
    if (has_property(c, w, wm_state)) return w;
    xcb_window_t next = XCB_WINDOW_NONE;
    for (const Child& ch : visible_children(c, w))
      if (contains(ch, x, y)) {
        next = ch.window;
        // Moves the point into the child's inner coordinates: with the child at 10 and a border of
        // 2, x 50 becomes 38.
        x -= ch.x + ch.border;
        y -= ch.y + ch.border;
        break;
      }
    if (next == XCB_WINDOW_NONE) break;
    w = next;
  }
  // Starts again at the top-level rather than where the descent ended, breadth first, so that the
  // WM_STATE window nearest to the top is found. At most 64 windows are looked at.
  std::deque<xcb_window_t> queue{top};
  for (int visited = 0; !queue.empty() && visited < 64; ++visited) {
    const xcb_window_t v = queue.front();
    queue.pop_front();
    if (has_property(c, v, wm_state)) return v;
    for (const Child& ch : visible_children(c, v)) queue.push_back(ch.window);
  }
  return top;
}

// A round trip: every request before it has reached the server.
void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

std::optional<int64_t> window_owner_at(int32_t x, int32_t y) {
  xcb_connection_t* c = thread_connection();
  const Atoms& a = atoms(c);
  // The first top-level under the point decides, even when it has no pid: whatever lies below it
  // is covered.
  for (const Child& top : visible_children(c, thread_root()))
    if (contains(top, x, y)) return pid_of(c, client_of(c, top.window, x - top.x - top.border, y - top.y - top.border, a.wm_state), a.net_wm_pid);
  return std::nullopt;
}

std::optional<int64_t> XcbScrollPlatform::window_owner_at(int32_t x, int32_t y) {
  try {
    // The qualified name selects the free function; a plain call would find this member and
    // recurse.
    return x11::window_owner_at(x, y);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<PointerState> XcbScrollPlatform::pointer() {
  try {
    xcb_connection_t* c = thread_connection();
    auto r = reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, thread_root()), nullptr));
    // With the pointer on another screen, root_x and root_y would count from that screen's root.
    if (!r || !r->same_screen) return std::nullopt;
    return PointerState{r->root_x, r->root_y, r->mask};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void XcbScrollPlatform::warp_pointer(int32_t x, int32_t y) {
  try {
    xcb_connection_t* c = thread_connection();
    xcb_warp_pointer(c, XCB_WINDOW_NONE, thread_root(), 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    // The warp is merely buffered until something flushes it. The round trip sends it and waits
    // until the server has handled it.
    sync(c);
  } catch (const std::exception&) {
  }
}

bool XcbScrollPlatform::post_scroll_lines(int32_t lines) {
  // Nothing has to be sent, so this succeeds even where input is not allowed.
  if (lines == 0) return true;
  if (!input_allowed()) return false;
  try {
    xcb_connection_t* c = thread_connection();
    const uint8_t button = lines < 0 ? 5 : 4;  // 5 moves the content toward its end
    // Widened before the negation, which would overflow for the smallest int32_t. A value of -3
    // gives three clicks of button 5.
    const int64_t notches = lines < 0 ? -int64_t{lines} : lines;
    xcb_void_cookie_t last{};
    for (int64_t i = 0; i < notches; ++i) {
      xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
      last = xcb_test_fake_input_checked(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    // Wait until the server has the events: the settle deadline starts when this returns.
    if (xcb_generic_error_t* e = xcb_request_check(c, last)) {
      std::free(e);
      return false;
    }
    // xcb_request_check also returns null when the connection broke, so that case is told apart
    // here.
    return !xcb_connection_has_error(c);
  } catch (const std::exception&) {
    return false;
  }
}

bool XcbScrollPlatform::input_allowed() {
  // Under Wayland the X server only reaches X clients: other programs cannot be scrolled.
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) return false;
  try {
    // xcb caches this answer per connection and owns it, so repeated calls are cheap and the
    // result is not freed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(thread_connection(), &xcb_test_id);
    return ext && ext->present;
  } catch (const std::exception&) {
    return false;
  }
}

int64_t XcbScrollPlatform::own_pid() { return static_cast<int64_t>(getpid()); }

void XcbScrollPlatform::sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t XcbScrollPlatform::now_ms() {
  // The steady clock has no fixed epoch and ignores changes of the system time, so use the
  // differences between two calls.
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace screen::x11
