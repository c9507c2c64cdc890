// The loopback receiver's view of one browser request: parsing the request head, the query, and the
// three fixed pages it answers with. Pure code: no sockets, so it can be tested and fuzzed directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace signin {

// What one connection reports to the accept loop.
struct CallbackOutcome {
  enum class Kind { NotCallback, Code, Error };
  Kind kind = Kind::NotCallback;
  std::string value;  // the code, or the provider code ("google" when the error value is unusable)

  friend bool operator==(const CallbackOutcome&, const CallbackOutcome&) = default;
};

inline constexpr std::size_t kMaxCodeBytes = 200;
inline constexpr std::size_t kMaxProviderCodeBytes = 32;
inline constexpr std::size_t kHeadLimit = 8192;
inline constexpr std::size_t kReadChunk = 1024;

// Bytes as UTF-8 text, each invalid sequence (maximal subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// "%XX" with two hex digits becomes that byte, "+" becomes a space; then lossy UTF-8.
std::string percent_decode(std::string_view text);

// The decoded value of the first "&"-separated pair whose decoded key equals `key`.
std::optional<std::string> query_param(std::string_view query, std::string_view key);

// Whether reading the head may stop: it holds CR LF CR LF or has reached the head limit.
bool request_head_done(std::string_view bytes);

// Classifies a request head (raw bytes as read) against the attempt's state.
CallbackOutcome classify_callback_request(std::string_view head, std::string_view expected_state);

struct CallbackPage {
  std::string_view status;
  std::string_view heading;
  std::string_view paragraph;
};

extern const CallbackPage kSuccessPage;
extern const CallbackPage kErrorPage;
extern const CallbackPage kNotFoundPage;

const CallbackPage& page_for(const CallbackOutcome& outcome);

// The page's HTML document.
std::string page_html(const CallbackPage& page);

// The response head for a body of `body_length` bytes, ended by the empty line.
std::string response_head(std::string_view status, std::size_t body_length);

}  // namespace signin
