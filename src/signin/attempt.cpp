/*
 * Runs a browser sign-in from a caller's attempt id to a code and verifier, or to an error text.
 * google_sign_in decides under the state lock whether a call joins the running attempt, is a
 * duplicate, or starts a new one that replaces the current. The starting call then works without
 * that lock: it makes the secrets, opens the listener, sends the browser to the start URL and
 * waits for the callback. Its result is stored for joined calls before the attempt is retired to
 * the history. Cancelling and replacing only raise a shared flag, and the running call does its
 * own cleanup.
 */
#include "signin/attempt.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace signin {

namespace {

constexpr std::string_view kInvalidServer = "the server address isn't valid";

// The length sodium reports includes the closing NUL, so the buffer is one character too long
// until the resize. For 32 bytes that is 44, cut to 43 characters.
std::string base64url(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// Form encoding by byte: "a b/c" becomes "a+b%2Fc", since "/" is 0x2F and its two halves index the
// digits 2 and F. Base64url text passes through unchanged.
std::string form_encode(std::string_view v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : v) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

struct CurlUrl {
  CURLU* h = curl_url();
  ~CurlUrl() { curl_url_cleanup(h); }
  std::optional<std::string> get(CURLUPart part) const {
    char* s = nullptr;
    // A part the URL doesn't have is reported as an error by libcurl and becomes nullopt here. A
    // returned string belongs to the caller and must go back through curl_free.
    if (curl_url_get(h, part, &s, 0) != CURLUE_OK || !s) return std::nullopt;
    std::string v(s);
    curl_free(s);
    return v;
  }
};

bool in_history(const std::deque<std::string>& history, const std::string& id) {
  return std::find(history.begin(), history.end(), id) != history.end();
}

// The first value wins, so a second call can't change what a joined caller has already read. All
// waiters are woken because several calls may have joined.
void store_result(AttemptResult& result, AttemptValue value) {
  {
    std::lock_guard lock(result.mutex);
    if (!result.value) result.value = std::move(value);
  }
  result.cv.notify_all();
}

shell::Json answer(const AttemptValue& value) {
  if (!value.ok) throw shell::CommandError(value.error);
  shell::Json out = shell::Json::object();
  out["code"] = value.code;
  out["verifier"] = value.verifier;
  return out;
}

AttemptValue failed(std::string_view reason) { return {false, {}, {}, "failed: " + std::string(reason)}; }

// Steps from the PKCE values to the receiver's outcome. Never throws: every ending is a value.
AttemptValue run_attempt(const std::string& api_url, const std::atomic<bool>& cancel, const SignInOptions& options) {
  std::string verifier;
  SignInOutcome outcome{SignInOutcome::Kind::Failed, {}};
  try {
    verifier = random_token(32);
    const std::string state = random_token(24);
    // The listener comes before the URL because the URL carries its port. Only the challenge goes
    // to the browser; the verifier stays here and is returned only together with a code.
    LoopbackListener listener = open_loopback_listener();
    const std::string challenge = pkce_challenge(verifier);
    const std::string url = sign_in_start_url(api_url, listener.port, challenge, state);
    std::optional<std::string> open_error;
    try {
      // An empty opener is reported as an ordinary open error, since calling an empty
      // std::function would throw.
      open_error = options.open_url ? options.open_url(url) : std::optional<std::string>("no browser opener");
    } catch (const std::exception& e) {
      open_error = e.what();
    }
    if (open_error) return failed("couldn't open the browser: " + *open_error);
    try {
      outcome = run_callback_listener(std::move(listener.fd), state, cancel, options.limits);
    } catch (const std::exception& e) {
      outcome = {SignInOutcome::Kind::Failed, e.what()};
    } catch (...) {
      outcome = {SignInOutcome::Kind::Failed, "the sign-in receiver stopped"};
    }
  } catch (const std::exception& e) {
    return failed(e.what());
  } catch (...) {
    return failed("unexpected error");
  }

  // Back from the browser: bring the app forward, unless this attempt was called off.
  if (outcome.kind != SignInOutcome::Kind::Cancelled && options.show_main_window) {
    try {
      // The outcome is already settled, so a failure to show the window is swallowed and can't
      // turn a good code into an error.
      options.show_main_window();
    } catch (...) {
    }
  }
  if (outcome.kind == SignInOutcome::Kind::Code) return {true, outcome.text, verifier, {}};
  return {false, {}, {}, sign_in_error_text(outcome)};
}

}  // namespace

std::string random_token(std::size_t bytes) {
  // sodium_init returns 1 when it has already run, so only a negative value is a failure and
  // repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("no randomness: the random source could not be opened");
  std::string raw(bytes, '\0');
  auto* p = reinterpret_cast<unsigned char*>(raw.data());
  // Fills in pieces of at most 256 bytes: 600 bytes are drawn as 256, 256 and 88. The raw bytes
  // are wiped after encoding.
  for (std::size_t off = 0; off < bytes; off += 256) randombytes_buf(p + off, std::min<std::size_t>(256, bytes - off));
  std::string token = base64url(p, bytes);
  sodium_memzero(raw.data(), raw.size());
  return token;
}

std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64url(digest, sizeof digest);
}

std::string sign_in_start_url(std::string_view api_base, std::uint16_t port, std::string_view challenge,
                              std::string_view state) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = api_base.find_first_not_of(kBlank);
  if (first == std::string_view::npos) throw std::invalid_argument(std::string(kInvalidServer));
  // The check above ensures one non-blank character, so the search from the end must succeed and
  // the length is at least 1.
  const std::string trimmed(api_base.substr(first, api_base.find_last_not_of(kBlank) - first + 1));

  CurlUrl url;
  // No flags are passed, so libcurl neither guesses nor adds a scheme, and an address without one
  // is rejected.
  if (!url.h || curl_url_set(url.h, CURLUPART_URL, trimmed.c_str(), 0) != CURLUE_OK) {
    throw std::invalid_argument(std::string(kInvalidServer));
  }
  const auto scheme = url.get(CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) throw std::invalid_argument(std::string(kInvalidServer));

  // Trailing slashes go so the joined path has no double slash: "/api/" gives
  // "/api/v1/auth/google/start", and a bare "/" gives "/v1/auth/google/start". A query already in
  // the address is kept in front of the new parameters.
  std::string path = url.get(CURLUPART_PATH).value_or("");
  while (!path.empty() && path.back() == '/') path.pop_back();
  path += "/v1/auth/google/start";
  std::string query = url.get(CURLUPART_QUERY).value_or("");
  if (!query.empty()) query += '&';
  query += "desktop_port=" + std::to_string(port);
  query += "&desktop_challenge=" + form_encode(challenge);
  query += "&desktop_state=" + form_encode(state);
  if (curl_url_set(url.h, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.h, CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK) {
    throw std::invalid_argument(std::string(kInvalidServer));
  }
  auto text = url.get(CURLUPART_URL);
  if (!text) throw std::invalid_argument(std::string(kInvalidServer));
  return *text;
}

// The seventeenth id pushes out the oldest. An id that has dropped out is no longer recognised as
// a duplicate and would start a new attempt.
void remember_attempt(std::deque<std::string>& history, std::string id) {
  history.push_back(std::move(id));
  while (history.size() > kAttemptHistory) history.pop_front();
}

std::string sign_in_error_text(const SignInOutcome& outcome) {
  switch (outcome.kind) {
    case SignInOutcome::Kind::Cancelled:
      return "cancelled";
    case SignInOutcome::Kind::TimedOut:
      return "timeout";
    case SignInOutcome::Kind::ProviderError:
      return outcome.text;
    case SignInOutcome::Kind::Failed:
      return "failed: " + outcome.text;
    // A code isn't an error; run_attempt returns before asking for its text.
    case SignInOutcome::Kind::Code:
      break;
  }
  return "failed: no error";
}

AttemptValue wait_for_attempt_result(AttemptResult& result) {
  std::unique_lock lock(result.mutex);
  // The predicate covers a result stored before the wait began as well as spurious wakeups. The
  // value is copied while the lock is still held.
  result.cv.wait(lock, [&] { return result.value.has_value(); });
  return *result.value;
}

shell::Json google_sign_in(shell::Managed<GoogleAttempt>& attempts, const std::string& api_url,
                           const std::string& attempt, const SignInOptions& options) {
  if (attempt.empty() || attempt.size() > 64) throw shell::CommandError("failed: no attempt id");

  // The poisoned mark is ignored: the state is a queue and an optional slot with nothing to break.
  std::shared_ptr<AttemptResult> joined;
  SignInAttempt mine;
  bool duplicate = false;
  {
    auto state = attempts.lock();
    // While A runs, a second call with A joins it. A call with B raises A's cancel flag, moves A
    // to the history and takes the slot; a further A is then a duplicate. An attempt that was
    // cancelled but hasn't ended still holds the slot, so its id joins.
    if (state->current && state->current->id == attempt) {
      joined = state->current->result;
    } else if (in_history(state->history, attempt)) {
      duplicate = true;
    } else {
      // The flag and result are shared pointers: this call keeps its own copies, which stay valid
      // after a newer attempt overwrites the slot.
      mine = {attempt, std::make_shared<std::atomic<bool>>(false), std::make_shared<AttemptResult>()};
      if (state->current) {
        state->current->cancel->store(true);
        remember_attempt(state->history, state->current->id);
      }
      state->current = mine;
    }
  }
  // Throwing and waiting happen after the lock is released, since a wait under it would block
  // cancelling and the running attempt's own cleanup.
  if (duplicate) throw shell::CommandError("duplicate");
  if (joined) return answer(wait_for_attempt_result(*joined));

  AttemptValue value;
  try {
    value = run_attempt(api_url, *mine.cancel, options);
  } catch (...) {
    value = failed("unexpected error");
  }
  // Joined callers wait without a limit: the result is stored and announced on every path.
  store_result(*mine.result, value);
  {
    auto state = attempts.lock();
    // A newer attempt may hold the slot by now, so it is cleared only if the id is still this one.
    // A replaced id is already in the history and isn't added twice.
    if (state->current && state->current->id == attempt) state->current.reset();
    if (!in_history(state->history, attempt)) remember_attempt(state->history, attempt);
  }
  return answer(value);
}

shell::Json google_sign_in_cancel(shell::Managed<GoogleAttempt>& attempts) {
  auto state = attempts.lock();
  // The slot stays filled; the running call empties it once it notices the flag.
  if (state->current) state->current->cancel->store(true);
  return nullptr;
}

}  // namespace signin
