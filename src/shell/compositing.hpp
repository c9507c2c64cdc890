// How the webviews draw, chosen before GTK and WebKit start.
#pragma once

#include <functional>

namespace shell {

using EnvLookup = std::function<const char*(const char* name)>;

// Without a GPU, WebKit's accelerated compositing runs on a software GL whose shader compiles cost
// the first paint hundreds of milliseconds and the page tens of megabytes; drawing without it is
// faster there. True when there is no usable render node (or software GL is asked for) and the user
// has made no compositing choice of their own.
bool compositing_off_without_gpu(const EnvLookup& env, bool render_node);

// Applies that choice to this process's environment, which WebKit's processes inherit. Call before
// any thread starts.
void choose_compositing();

}  // namespace shell
