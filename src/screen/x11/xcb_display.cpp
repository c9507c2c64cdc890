/*
 * Captures rectangles of the root window as RGBA rows and lists the monitors, over one xcb
 * connection per thread. A capture goes through grab_root, which checks the ranges, tries the
 * thread's shared-memory segment and otherwise uses a plain GetImage; rows_from then wraps the
 * bytes in a function that converts one row per call. XcbDisplaySource turns a monitor id and a
 * rectangle inside that monitor into root coordinates first. connection() holds the shared state,
 * opens it on first use and replaces it after a loss, so pointers taken from it should be fetched
 * anew rather than stored.
 */
#include "screen/x11/xcb_display.hpp"

#include "screen/x11/connection.hpp"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace screen::x11 {

namespace {

std::string error_text(const xcb_generic_error_t* e) {
  static const char* const names[] = {"",         "BadRequest", "BadValue",    "BadWindow", "BadPixmap",
                                      "BadAtom",  "BadCursor",  "BadFont",     "BadMatch",  "BadDrawable",
                                      "BadAccess", "BadAlloc",  "BadColormap", "BadGC",     "BadIDChoice",
                                      "BadName",  "BadLength",  "BadImplementation"};
  const unsigned code = e->error_code;
  // The core error codes 1 to 17 index the table, while extension errors lie beyond it and appear
  // as numbers. Code 8 for request 73 reads "X error BadMatch (request 73)".
  std::string text = code < std::size(names) ? std::string("X error ") + names[code] : "X error " + std::to_string(code);
  return text + " (request " + std::to_string(e->major_code) + ")";
}

// Takes ownership of `e`. A null `e` means that neither a reply nor an error came, which is how
// xcb reports a broken connection.
[[noreturn]] void fail(xcb_generic_error_t* e, const char* what) {
  std::string text = e ? error_text(e) : std::string("the X connection was lost");
  std::free(e);
  throw std::runtime_error(std::string(what) + ": " + text);
}

// A shared-memory segment attached to the server, kept by the thread's connection and reused for every
// capture that fits: fresh segments cost page faults on both sides, far more than the copy itself.
struct ShmSegment {
  xcb_connection_t* c = nullptr;
  void* addr = nullptr;
  xcb_shm_seg_t seg = 0;
  size_t size = 0;

  // Clears the fields, so a second call does nothing. The detach goes over `c`, so this has to run
  // before the disconnect.
  void release() {
    if (seg) xcb_shm_detach(c, seg);
    if (addr) shmdt(addr);
    addr = nullptr;
    seg = 0;
    size = 0;
  }
  // False when the server cannot attach it (a remote display, say).
  bool reserve(xcb_connection_t* conn, size_t bytes) {
    // `size` is the capacity, not the last picture's size: after a 1920x1080 capture (8294400
    // bytes) smaller ones reuse the segment, which grows but does not shrink.
    if (size >= bytes) return true;
    release();
    c = conn;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* a = shmat(id, nullptr, 0);
    const xcb_shm_seg_t s = xcb_generate_id(conn);
    // The checked attach waits for the server's answer, so the id is marked for removal only after
    // the server has dealt with it. The last argument 0 means not read-only, since the server
    // writes the picture into the segment.
    xcb_generic_error_t* e = a == reinterpret_cast<void*>(-1) ? nullptr : xcb_request_check(conn, xcb_shm_attach_checked(conn, s, id, 0));
    shmctl(id, IPC_RMID, nullptr);  // freed once both sides detach, even if the process dies
    if (a == reinterpret_cast<void*>(-1)) return false;
    if (e) {
      std::free(e);
      shmdt(a);
      return false;
    }
    addr = a;
    seg = s;
    size = bytes;
    return true;
  }
};

// The calling thread's X connection and what it knows about the default screen.
struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  // Stays 0 when no pixmap format matches the root depth, and rows_from then refuses the picture.
  uint8_t bits_per_pixel = 0;
  uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
  bool lsb_first = true;
  // Starts as whether the server answers for MIT-SHM. grab_shm clears it for the rest of this
  // connection when no segment can be set up.
  bool shm = false;
  bool randr_monitors = false;
  ShmSegment segment;

  Connection() {
    int screen_number = 0;
    c = xcb_connect(nullptr, &screen_number);
    // xcb_connect returns an object even on failure, and it still has to be disconnected. That is
    // done here because the destructor does not run when the constructor throws.
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      c = nullptr;
      throw std::runtime_error("cannot open the X display");
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    screen = it.data;
    lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Depth and storage size differ: pixels of depth 24 are usually stored in 32 bits.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
      if (f.data->depth == screen->root_depth) bits_per_pixel = f.data->bits_per_pixel;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == screen->root_visual) {
          red_mask = v.data->red_mask;
          green_mask = v.data->green_mask;
          blue_mask = v.data->blue_mask;
        }

    const auto* shm_ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (shm_ext && shm_ext->present) {
      auto v = reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
      shm = v != nullptr;
    }
    const auto* randr_ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr_ext && randr_ext->present) {
      auto v = reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
      // The monitor requests came with RandR 1.5, so 1.4 leaves this false.
      randr_monitors = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
    }
  }
  ~Connection() {
    // ShmSegment has no destructor, and its detach request needs the connection still open.
    segment.release();
    if (c) xcb_disconnect(c);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

Connection& connection() {
  thread_local std::unique_ptr<Connection> conn;
  // The lost connection goes before the new one is opened. If opening throws, `conn` stays empty
  // and the next call tries again.
  if (conn && xcb_connection_has_error(conn->c)) conn.reset();
  if (!conn) conn = std::make_unique<Connection>();
  return *conn;
}

// The trailing zeros of the mask give the shift: 0xff00 gives 8. A zero mask is handled apart
// because __builtin_ctz is undefined for it.
inline int shift_of(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// B G R X in memory to R G B A with opaque alpha: 32-bit lane operations the compiler vectorises.
void bgrx_to_rgba(const uint8_t* __restrict in, uint8_t* __restrict out, uint32_t pixels) {
  for (uint32_t i = 0; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, in + size_t(i) * 4, 4);
    // On a little-endian host the bytes 11 22 33 00 (blue, green, red, unused) load as 0x00332211,
    // become 0xff112233 and are stored as 33 22 11 ff.
    v = 0xff000000u | (v & 0xff00u) | ((v & 0xffu) << 16) | ((v >> 16) & 0xffu);
    std::memcpy(out + size_t(i) * 4, &v, 4);
  }
}

// Z-pixmap rows of 32 bits per pixel, read as RGBA with opaque alpha. `keep` holds the bytes when they
// are not the thread's shared-memory segment.
PixelRows rows_from(const Connection& x, const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                    std::shared_ptr<const void> keep = nullptr) {
  if (x.bits_per_pixel != 32) throw std::runtime_error("unsupported screen pixel format");
  const size_t stride = static_cast<size_t>(width) * 4;  // 32-bit pixels need no row padding
  // For GetImage this is the length the server really sent, so the row functions below cannot read
  // past the end.
  if (size < stride * height) throw std::runtime_error("short screen picture");
  const uint32_t rm = x.red_mask, gm = x.green_mask, bm = x.blue_mask;
  const int rs = shift_of(rm), gs = shift_of(gm), bs = shift_of(bm);
  if (x.lsb_first && rm == 0xff0000 && gm == 0xff00 && bm == 0xff) {
    // The function holds a copy of `keep`, so a GetImage reply lives as long as the rows do.
    return {width, height, [data, width, keep](uint32_t y, uint8_t* out) {
              bgrx_to_rgba(data + static_cast<size_t>(y) * width * 4, out, width);
            }};
  }
  // Copied out of `x` because rows backed by a GetImage reply can outlive the thread's Connection.
  const bool lsb = x.lsb_first;
  return {width, height, [data, width, keep, lsb, rm, gm, bm, rs, gs, bs](uint32_t y, uint8_t* out) {
            const uint8_t* in = data + static_cast<size_t>(y) * width * 4;
            for (uint32_t i = 0; i < width; ++i, in += 4, out += 4) {
              // Put together byte by byte in the server's order, which makes the value independent
              // of this machine's byte order.
              const uint32_t v = lsb ? (uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24)
                                     : (uint32_t(in[3]) | uint32_t(in[2]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[0]) << 24);
              out[0] = static_cast<uint8_t>((v & rm) >> rs);
              out[1] = static_cast<uint8_t>((v & gm) >> gs);
              out[2] = static_cast<uint8_t>((v & bm) >> bs);
              out[3] = 255;
            }
          }};
}

// Nothing when shared memory is not usable for this client (a remote display, say).
std::optional<PixelRows> grab_shm(Connection& x, int32_t px, int32_t py, uint32_t w, uint32_t h) {
  const size_t size = static_cast<size_t>(w) * h * 4;
  // One failure is enough: with `shm` false, later grabs on this connection go straight to
  // GetImage.
  if (!x.segment.reserve(x.c, size)) {
    x.shm = false;
    return std::nullopt;
  }
  xcb_generic_error_t* e = nullptr;
  // The pixels land in the segment from offset 0 and the reply carries none of them; its arrival
  // means the picture is complete.
  auto r = reply(xcb_shm_get_image_reply(
      x.c,
      xcb_shm_get_image(x.c, x.screen->root, static_cast<int16_t>(px), static_cast<int16_t>(py), static_cast<uint16_t>(w),
                        static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, x.segment.seg, 0),
      &e));
  // An error at this point, such as a rectangle off the root, is thrown and not retried with
  // GetImage, which would meet the same bounds.
  if (!r) fail(e, "screen capture");
  return rows_from(x, static_cast<const uint8_t*>(x.segment.addr), size, w, h);
}

// The result refers into `list`. The callers here pass a temporary and copy the frame within the
// same expression.
const Monitor& monitor_with_id(const std::vector<Monitor>& list, uint32_t id) {
  for (const Monitor& m : list)
    if (m.id == id) return m;
  throw std::runtime_error("the monitor is gone");
}

}  // namespace

MonitorFrame root_frame() {
  Connection& x = connection();
  return {0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels};
}

std::vector<Monitor> monitors() {
  Connection& x = connection();
  std::vector<Monitor> list;
  if (x.randr_monitors) {
    xcb_generic_error_t* e = nullptr;
    // The 1 asks for active monitors only.
    auto r = reply(xcb_randr_get_monitors_reply(x.c, xcb_randr_get_monitors(x.c, x.screen->root, 1), &e));
    if (!r) fail(e, "monitor list");
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* m = it.data;
      Monitor mon;
      mon.id = m->name;
      mon.frame = {m->x, m->y, m->width, m->height};
      mon.primary = m->primary;
      auto name = reply(xcb_get_atom_name_reply(x.c, xcb_get_atom_name(x.c, m->name), nullptr));
      // The name is best effort: without a reply it stays empty and the monitor is still listed.
      if (name) mon.name.assign(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
      list.push_back(std::move(mon));
    }
  }
  // Covers both a server without RandR 1.5 and an empty answer, so callers get at least one
  // monitor.
  if (list.empty()) list.push_back({1, "screen", root_frame(), true});
  return list;
}

bool shared_memory_in_use() { return connection().shm; }

PixelRows grab_root(int32_t px, int32_t py, uint32_t w, uint32_t h, bool use_shm) {
  Connection& x = connection();
  // These limits keep the 16-bit casts below exact. An x of 40000, for example, would wrap to
  // -25536 and capture another place.
  if (w == 0 || h == 0 || w > 0x7fff || h > 0x7fff || px < -0x8000 || py < -0x8000 || px > 0x7fff || py > 0x7fff)
    throw std::runtime_error("the rectangle " + std::to_string(w) + "x" + std::to_string(h) + " at (" + std::to_string(px) +
                             ", " + std::to_string(py) + ") cannot be captured");
  // The server checks the bounds: a rectangle off the root is a BadMatch that comes back as a value.
  if (use_shm && x.shm)
    if (auto rows = grab_shm(x, px, py, w, h)) return std::move(*rows);
  xcb_generic_error_t* e = nullptr;
  // Shared rather than unique, since rows_from hands the reply on to the row function.
  std::shared_ptr<xcb_get_image_reply_t> r(
      xcb_get_image_reply(x.c,
                          xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root, static_cast<int16_t>(px),
                                        static_cast<int16_t>(py), static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
                          &e),
      std::free);
  if (!r) fail(e, "screen capture");
  return rows_from(x, xcb_get_image_data(r.get()), xcb_get_image_data_length(r.get()), w, h, r);
}

Picture capture_root(int32_t px, int32_t py, uint32_t w, uint32_t h, bool use_shm) {
  Picture p;
  read_rows(grab_root(px, py, w, h, use_shm), p);
  return p;
}

Display XcbDisplaySource::display_at(int32_t x, int32_t y) {
  for (const Monitor& m : monitors()) {
    const MonitorFrame& f = m.frame;
    // The far edges are outside: with two 1920 wide monitors side by side from 0, x 1920 belongs
    // to the second. Where monitors overlap, the first in the list wins. The 64-bit sum cannot
    // overflow.
    if (x >= f.x && y >= f.y && x < f.x + static_cast<int64_t>(f.width) && y < f.y + static_cast<int64_t>(f.height))
      return {m.id, f};
  }
  throw std::runtime_error("no monitor at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
}

MonitorFrame XcbDisplaySource::display_bounds(uint32_t display_id) { return monitor_with_id(monitors(), display_id).frame; }

PixelRows XcbDisplaySource::capture_part(uint32_t display_id, const PixelRect& r) {
  const MonitorFrame f = monitor_with_id(monitors(), display_id).frame;
  // Added in 64 bits, so that a sum beyond the 32-bit range still compares as too large.
  if (static_cast<uint64_t>(r.left) + r.width > f.width || static_cast<uint64_t>(r.top) + r.height > f.height)
    throw std::runtime_error("the rectangle lies outside the monitor");
  // The rectangle counts from the monitor's corner: left 100 on a monitor at x 1920 is root x
  // 2020.
  return grab_root(static_cast<int32_t>(f.x + int64_t{r.left}), static_cast<int32_t>(f.y + int64_t{r.top}), r.width, r.height);
}

}  // namespace screen::x11

namespace screen::x11 {

// Borrowed: the thread's Connection closes it when it is replaced after a loss or when the thread
// ends, so callers must not disconnect it.
xcb_connection_t* thread_connection() { return connection().c; }
xcb_window_t thread_root() { return connection().screen->root; }

}  // namespace screen::x11
