// Without a compositing manager a see-through window cannot show what lies behind it: the selector page
// draws instead a picture of the screen taken just before its window opened. The picture lives as long
// as that window; the capture itself still reads the live screen once the page has hidden the window.
#pragma once

#include "screen/picture.hpp"
#include "shell/command.hpp"
#include "shell/managed.hpp"

#include <memory>
#include <string_view>

namespace screen {

// Managed state, registered empty at start-up. Its lock is held only to swap the pointer; a poisoned
// mark is ignored, since a swap cannot be left half done.
struct SelectorBackdrop {
  std::shared_ptr<const Picture> picture;
};
using SelectorBackdropState = shell::Managed<SelectorBackdrop>;

// Replaces the picture; none drops it.
void set_selector_backdrop(SelectorBackdropState& state, std::shared_ptr<const Picture> picture);

// The command `region_selector_backdrop`: {pngBase64, width, height} of the picture, or null where the
// screen composites or no picture could be taken. Caller: the selector window only.
shell::Json selector_backdrop(SelectorBackdropState& state, std::string_view caller);

}  // namespace screen
