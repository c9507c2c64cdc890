// The calling thread's X connection of the X11 layer, for the parts of the layer beside the pictures.
#pragma once

#include <xcb/xcb.h>

namespace screen::x11 {

// Opened on first use per thread and reopened after a lost connection; throws std::runtime_error when
// the display cannot be opened.
xcb_connection_t* thread_connection();
xcb_window_t thread_root();

}  // namespace screen::x11
