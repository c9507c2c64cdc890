// Downloads the pages start (an object URL saved under a link's download name): a save dialog over the
// window that asked, or, when that window is not shown, straight into the Downloads folder under a
// name not yet taken. Main thread only.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

void handle_downloads(WebKitWebContext* context);

}  // namespace shell
