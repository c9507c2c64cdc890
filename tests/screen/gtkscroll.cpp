// A realistic scroll target for the X11 tests: a GTK scrolled window (animated, smooth wheel scrolling)
// over a tall drawing of the frame kit's page. Prints "ready <window id>" once drawn.
//
//   gtkscroll --width W --height H --length N
#include "frame_kit.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

cairo_surface_t* g_page = nullptr;
bool g_ready = false;

gboolean draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_surface(cr, g_page, 0, 0);
  cairo_paint(cr);
  return FALSE;
}

// The flush matters when stdout is a pipe: the line would otherwise stay in the buffer while the
// reader waits for it. Returning G_SOURCE_REMOVE makes the timer fire only once.
gboolean announce(gpointer window) {
  if (!g_ready) {
    std::printf("ready %lu\n", static_cast<unsigned long>(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)))));
    std::fflush(stdout);
    g_ready = true;
  }
  return G_SOURCE_REMOVE;
}

// The first match wins. A name in last place has no value and is skipped, and a value that is not
// a number reads as 0.
uint32_t arg(int argc, char** argv, const char* name, uint32_t fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t width = arg(argc, argv, "--width", 480), height = arg(argc, argv, "--height", 360),
                 length = arg(argc, argv, "--length", 3000), page_width = arg(argc, argv, "--page-width", 460);
  gtk_init(&argc, &argv);
  // The pixels depend on the block width 3 and the seed 9, so anything that rebuilds this page for
  // comparison needs the same values.
  const kit::Page page{page_width, length, 3, 9};
  g_page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(page_width), int(length));
  uint8_t* data = cairo_image_surface_get_data(g_page);
  // Cairo may pad its rows, so they are addressed by stride and not by width * 4.
  const int stride = cairo_image_surface_get_stride(g_page);
  for (uint32_t y = 0; y < length; ++y)
    for (uint32_t x = 0; x < page_width; ++x) {
      uint8_t px[4];
      page.pixel(y, x, px);
      uint8_t* out = data + size_t(y) * stride + x * 4;  // native-endian xRGB: B, G, R, x
      out[0] = px[2], out[1] = px[1], out[2] = px[0], out[3] = 255;
    }
  // Cairo has to be told that the pixels were written behind its back before the surface is used
  // as a source.
  cairo_surface_mark_dirty(g_page);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), int(width), int(height));
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, int(page_width), int(length));
  // Keeps the drawing at its requested width on the left, where GTK would otherwise stretch the
  // widget to fill the space.
  gtk_widget_set_halign(area, GTK_ALIGN_START);
  g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
  gtk_container_add(GTK_CONTAINER(scrolled), area);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  // The X11 window id exists only once the window is realized, so this has to come after showing
  // it.
  g_timeout_add(700, announce, window);  // mapped and drawn by then
  gtk_main();
  return 0;
}
