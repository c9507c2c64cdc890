// A scroll target for the X11 tests, run as its own process: a window showing the synthetic page of the
// frame kit with a fixed header and a scroll bar, scrolled by wheel buttons 4 and 5. It prints
// "ready <window id>" once shown and publishes its scroll offset in the _VELTO_TEST_OFFSET property.
// With --expect it first writes the picture a scroll to the end joins (the header once, then every page
// row, the scroll bar left out) as a binary PPM, for tests outside C++.
//
//   scrollpage --rows N --width W --height H --header N --bar N --length N [--expect FILE]
#include "frame_kit.hpp"

#include <xcb/xcb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* text_arg(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

bool write_expected(const kit::Viewport& view, const char* path) {
  const uint32_t w = view.width - view.bar;
  const screen::Picture first = view.render(0);
  std::vector<uint8_t> row(size_t(w) * 4);
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%u %u\n255\n", w, view.header + view.max_offset() + view.content());
  auto put = [&](const uint8_t* rgba) {
    for (uint32_t x = 0; x < w; ++x) std::fwrite(rgba + x * 4, 1, 3, f);
  };
  for (uint32_t y = 0; y < view.header; ++y) put(first.row(y));
  for (uint32_t p = 0; p < view.max_offset() + view.content(); ++p) {
    view.content_row(p, 0, w, row.data());
    put(row.data());
  }
  return std::fclose(f) == 0;
}

uint32_t arg(int argc, char** argv, const char* name, uint32_t fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  return fallback;
}

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t rows = arg(argc, argv, "--rows", 40), width = arg(argc, argv, "--width", 480),
                 height = arg(argc, argv, "--height", 360), header = arg(argc, argv, "--header", 40),
                 bar = arg(argc, argv, "--bar", 10), length = arg(argc, argv, "--length", 2000);
  kit::Page page{width - bar, length, 1, 5};
  kit::Viewport view{&page, width, height, header, 0, 0, bar, width - bar};
  if (const char* expect = text_arg(argc, argv, "--expect"); expect && !write_expected(view, expect)) return 1;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {s->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS};
  xcb_create_window(c, s->root_depth, w, s->root, 0, 0, uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  const uint32_t pid = uint32_t(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 10, "scrollpage");
  const xcb_atom_t offset_atom = intern(c, "_VELTO_TEST_OFFSET");
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, w, 0, nullptr);

  uint32_t offset = 0;
  auto publish = [&] { xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, offset_atom, XCB_ATOM_CARDINAL, 32, 1, &offset); };
  // 32-bit pixels, least significant byte first: B, G, R, pad. Sent in strips under the request limit.
  auto draw = [&] {
    const screen::Picture f = view.render(offset);
    const uint32_t strip = std::max<uint32_t>(1, 60000 / (width * 4));
    std::vector<uint8_t> data;
    for (uint32_t y0 = 0; y0 < height; y0 += strip) {
      const uint32_t n = std::min(strip, height - y0);
      data.assign(size_t(width) * n * 4, 0);
      for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* px = f.row(y0 + y) + x * 4;
          uint8_t* out = &data[(size_t(y) * width + x) * 4];
          out[0] = px[2], out[1] = px[1], out[2] = px[0];
        }
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, uint16_t(width), uint16_t(n), 0, int16_t(y0), 0, s->root_depth,
                    uint32_t(data.size()), data.data());
    }
    publish();
    xcb_flush(c);
  };

  publish();
  xcb_map_window(c, w);
  xcb_flush(c);
  bool ready = false;
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    const uint8_t type = e->response_type & 0x7f;
    if (type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(e)->count == 0) {
      draw();
      if (!ready) {
        std::printf("ready %u\n", w);
        std::fflush(stdout);
        ready = true;
      }
    } else if (type == XCB_BUTTON_PRESS) {
      const uint8_t button = reinterpret_cast<xcb_button_press_event_t*>(e)->detail;
      if (button == 4) offset = offset > rows ? offset - rows : 0;
      if (button == 5) offset = std::min(offset + rows, view.max_offset());
      if (button == 4 || button == 5) draw();
    }
    std::free(e);
  }
  return 0;
}
