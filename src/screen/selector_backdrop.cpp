#include "screen/selector_backdrop.hpp"

#include "screen/capture.hpp"
#include "screen/selector_request.hpp"

namespace screen {

void set_selector_backdrop(SelectorBackdropState& state, std::shared_ptr<const Picture> picture) {
  auto slot = state.lock();
  slot->picture = std::move(picture);
}

shell::Json selector_backdrop(SelectorBackdropState& state, std::string_view caller) {
  if (caller != kSelectorLabel) throw shell::CommandError("The screen picture is only for the selector window.");
  std::shared_ptr<const Picture> picture;
  {
    auto slot = state.lock();
    picture = slot->picture;
  }
  // Encoded outside the lock: it takes a while for a whole screen.
  return picture ? capture_result(rows_of(std::move(picture))) : shell::Json(nullptr);
}

}  // namespace screen
