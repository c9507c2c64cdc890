/*
 * Keeps one screenshot request in a locked slot and decides by window label who may touch it. The
 * main window fills the slot, the selector reads it and checks a preview against it, and either of
 * them may empty it by naming the same pair of ids. When the selector window is destroyed,
 * whatever is still pending is taken out and passed to a callback. Label and identity checks run
 * before the lock is taken, and refusals and the callback run after it is released.
 */
#include "screen/selector_request.hpp"

#include <stdexcept>

namespace screen {

namespace {

constexpr const char* kNotForThisWindow = "Screenshot request is not available to this window.";
constexpr const char* kUnavailable = "Screenshot request is unavailable";

// An exception that leaves a lock holder poisons the lock for good, so every refusal is thrown only
// after the guard is gone.
SelectorRequestsState::Guard lock_or_fail(SelectorRequestsState& state) {
  // The optional makes it possible to end the guard by hand: reset() destroys it before the throw
  // begins, whereas a plain local would still be alive while the exception unwinds.
  std::optional<SelectorRequestsState::Guard> guard;
  guard.emplace(state.lock());
  if (guard->poisoned()) {
    guard.reset();
    throw shell::CommandError(kUnavailable);
  }
  return std::move(*guard);
}

// Expects `value` to be an object already. A key that is present but null is found, so it is
// reported as a wrong type, not as a missing field.
std::string text_field(const shell::Json& value, const char* key) {
  const auto it = value.find(key);
  if (it == value.end()) throw std::invalid_argument(std::string("missing field `") + key + "` of struct SelectorRequest");
  if (!it->is_string())
    throw std::invalid_argument(std::string("invalid type: ") + it->type_name() + ", expected a string for field `" + key +
                                "` of struct SelectorRequest");
  return it->get<std::string>();
}

}  // namespace

SelectorRequest selector_request_from_json(const shell::Json& value) {
  if (!value.is_object())
    throw std::invalid_argument(std::string("invalid type: ") + value.type_name() + ", expected struct SelectorRequest");
  // Braced initialisers are evaluated left to right, so when both fields are bad the error names
  // sessionId.
  return {text_field(value, "sessionId"), text_field(value, "requestId")};
}

shell::Json to_json(const SelectorRequest& request) {
  shell::Json out = shell::Json::object();
  out["sessionId"] = request.session_id;
  out["requestId"] = request.request_id;
  return out;
}

bool valid_request_identity(std::string_view text) {
  if (text.empty() || text.size() > 36) return false;
  for (char c : text) {
    // Written as explicit ranges, the test does not depend on the locale, and bytes of a
    // multi-byte character fall outside all of them.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

void begin_region_request(SelectorRequestsState& state, std::string_view caller, bool selector_window_exists,
                          const SelectorRequest& request) {
  if (caller != kMainLabel) throw shell::CommandError(kNotForThisWindow);
  if (selector_window_exists)
    throw shell::CommandError("Close the existing screenshot selector before starting another request.");
  if (!valid_request_identity(request.session_id) || !valid_request_identity(request.request_id))
    throw shell::CommandError("Invalid screenshot request identity.");
  auto slot = lock_or_fail(state);
  // Overwrites a request that is still pending; the earlier one then fails check_region_request
  // and can no longer be cleared by its own ids.
  slot->pending = request;
}

shell::Json current_region_request(SelectorRequestsState& state, std::string_view caller) {
  if (caller != kSelectorLabel) throw shell::CommandError(kNotForThisWindow);
  auto slot = lock_or_fail(state);
  return slot->pending ? to_json(*slot->pending) : shell::Json(nullptr);
}

void check_region_request(SelectorRequestsState& state, std::string_view caller, const SelectorRequest& request) {
  if (caller != kSelectorLabel) throw shell::CommandError(kNotForThisWindow);
  bool current;
  {
    auto slot = lock_or_fail(state);
    // An empty slot counts as not current. The result is carried out of the block so that the
    // throw below happens without the guard.
    current = slot->pending && *slot->pending == request;
  }
  if (!current) throw shell::CommandError("This preview belongs to an earlier request. Retake it for the current session.");
}

void clear_region_request(SelectorRequestsState& state, std::string_view caller, const SelectorRequest& request) {
  if (caller != kSelectorLabel && caller != kMainLabel) throw shell::CommandError("Window cannot clear screenshot requests.");
  auto slot = lock_or_fail(state);
  // Both ids must match, so a late clear cannot erase a newer request: with (s1, r2) pending,
  // clearing (s1, r1) quietly does nothing.
  if (slot->pending && *slot->pending == request) slot->pending.reset();
}

void on_selector_destroyed(SelectorRequestsState& state, const std::function<void(const shell::Json&)>& emit_to_main) {
  std::optional<SelectorRequest> taken;
  {
    auto slot = state.lock();
    if (slot.poisoned()) return;
    // Swapping with an empty optional reads and empties the slot in one step, so a request already
    // cleared is not reported.
    taken.swap(slot->pending);
  }
  if (taken) emit_to_main(to_json(*taken));
}

}  // namespace screen
