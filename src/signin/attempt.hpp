// Google sign-in in the user's browser: the attempt bookkeeping (one attempt at a time, joining,
// duplicates, replacement, cancellation), the PKCE values and the start URL, and the two app commands.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command.hpp"
#include "shell/managed.hpp"
#include "signin/receiver.hpp"

namespace signin {

// The success pair, or one error text.
struct AttemptValue {
  bool ok = false;
  std::string code;
  std::string verifier;
  std::string error;
};

// Written once by the call that started the attempt, read by every call that joined it.
struct AttemptResult {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<AttemptValue> value;
};

struct SignInAttempt {
  std::string id;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<AttemptResult> result;
};

inline constexpr std::size_t kAttemptHistory = 16;

// Managed state: the attempt in progress and the ids of finished or replaced ones, oldest first.
struct GoogleAttempt {
  std::optional<SignInAttempt> current;
  std::deque<std::string> history;
};

// Opens a URL in the default browser; returns the error's description, or none on success.
using UrlOpener = std::function<std::optional<std::string>(const std::string& url)>;

// Opens the URL with the desktop's default handler through GIO (no shell involved).
std::optional<std::string> open_in_default_browser(const std::string& url);

struct SignInOptions {
  UrlOpener open_url = open_in_default_browser;
  // Shows, unminimises and focuses the main window; called with no lock held.
  std::function<void()> show_main_window;
  ReceiverLimits limits;
};

// Unpadded base64url of `bytes` random bytes from the system's secure source.
std::string random_token(std::size_t bytes);
// Unpadded base64url of the SHA-256 digest of the verifier's characters (S256).
std::string pkce_challenge(std::string_view verifier);
// The backend's start page for this attempt; throws std::invalid_argument("the server address isn't valid").
std::string sign_in_start_url(std::string_view api_base, std::uint16_t port, std::string_view challenge,
                              std::string_view state);
void remember_attempt(std::deque<std::string>& history, std::string id);
std::string sign_in_error_text(const SignInOutcome& outcome);
AttemptValue wait_for_attempt_result(AttemptResult& result);

// The app command `google_sign_in`. Blocks until the attempt (or the one it joins) ends: run it on the
// blocking pool. Returns {code, verifier}; every other ending throws shell::CommandError with its text.
shell::Json google_sign_in(shell::Managed<GoogleAttempt>& attempts, const std::string& api_url,
                           const std::string& attempt, const SignInOptions& options = {});

// The app command `google_sign_in_cancel`: ends the current wait, if any. Returns null.
shell::Json google_sign_in_cancel(shell::Managed<GoogleAttempt>& attempts);

}  // namespace signin
