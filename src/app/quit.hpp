// The tray's Quit: a second Quit within 5 seconds of the first quits without asking, and a Quit while
// audio is being captured asks the page to confirm first.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "shell/managed.hpp"

namespace velto {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

// Managed state: the moment of the last Quit chosen in the tray menu.
struct QuitRequest {
  std::optional<Instant> last_quit;
};
using ManagedQuitRequest = shell::Managed<QuitRequest>;

inline constexpr std::chrono::seconds kQuitConfirmWindow{5};

enum class QuitAction { Exit, AskToConfirm };

// Steps 1–4: whether the last Quit was less than 5 s before `now` (a clock that went back counts as no
// time); stores `now` whatever the outcome. A poisoned lock is ignored.
bool quit_confirmed(ManagedQuitRequest& quit, Instant now);

// The whole decision. `capture_in_progress` is asked only when the Quit is not confirmed, and never while
// the QuitRequest lock is held.
QuitAction decide_quit(ManagedQuitRequest& quit, Instant now, const std::function<bool()>& capture_in_progress);

// Whether a managed capture state holds a session, its poisoned mark ignored. `has_session` reads the
// locked value.
template <class State, class HasSession>
bool capture_slot_taken(shell::Managed<State>& state, HasSession has_session) {
  auto guard = state.lock();
  return has_session(*guard);
}

}  // namespace velto
