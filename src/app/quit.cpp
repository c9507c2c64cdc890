/*
 * Times successive Quit requests against each other and turns the result into an exit or a
 * question to the page.
 */
#include "app/quit.hpp"

namespace velto {

bool quit_confirmed(ManagedQuitRequest& quit, Instant now) {
  auto guard = quit.lock();
  bool confirmed = false;
  if (guard->last_quit) {
    auto elapsed = now < *guard->last_quit ? MonotonicClock::duration::zero() : now - *guard->last_quit;
    // Strictly less: a second Quit after 4.9 s confirms, one after exactly 5 s does not.
    confirmed = elapsed < kQuitConfirmWindow;
  }
  guard->last_quit = now;
  return confirmed;
}

QuitAction decide_quit(ManagedQuitRequest& quit, Instant now, const std::function<bool()>& capture_in_progress) {
  if (quit_confirmed(quit, now)) return QuitAction::Exit;
  return capture_in_progress && capture_in_progress() ? QuitAction::AskToConfirm : QuitAction::Exit;
}

}  // namespace velto
