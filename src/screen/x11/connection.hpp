// The calling thread's X connection of the X11 layer, for the parts of the layer beside the pictures.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace screen::x11 {

// An xcb reply, freed with free() as xcb asks.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

// Opened on first use per thread and reopened after a lost connection; throws std::runtime_error when
// the display cannot be opened.
xcb_connection_t* thread_connection();
xcb_window_t thread_root();

}  // namespace screen::x11
