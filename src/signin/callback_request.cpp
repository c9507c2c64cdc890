/*
 * Turns the raw head of a browser request into an outcome and builds the HTML and headers to
 * answer it. Classification takes the first line, requires a GET for the exact callback path, then
 * checks the state before it looks at the code or error. Query parts are split first,
 * percent-decoded next and repaired as UTF-8 last, so an encoded separator can't split a value.
 * The outcome's kind alone selects the page, and no request text reaches the HTML.
 */
#include "signin/callback_request.hpp"

namespace signin {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) { return b >= lo && b <= hi; }

// Returns -1 for a non-digit, which tells percent_decode to keep the "%" as it stands.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Equal length is checked first; then every byte pair is looked at, with no early exit.
bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Any differing bit sticks in diff through the OR. Being volatile, diff must really be read and
  // written on every pass, so the loop can't be cut short once a difference is known.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

// Accepts 1 to 32 bytes of lower-case letters and underscores: "access_denied" passes,
// "Access-Denied" doesn't.
bool is_provider_code(std::string_view v) {
  if (v.empty() || v.size() > kMaxProviderCodeBytes) return false;
  for (char c : v) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Number of continuation bytes and the allowed range of the first one.
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // The lead bytes C0 and C1 are left out because they could only begin overlong forms. The
    // narrowed ranges below do the same for E0 and F0, while ED stops short of the surrogates and
    // F4 stops at U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b == 0xE0) {
      need = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      need = 2;
    } else if (b == 0xED) {
      need = 2, hi = 0x9F;
    } else if (b == 0xF0) {
      need = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      need = 3;
    } else if (b == 0xF4) {
      need = 3, hi = 0x8F;
    } else {
      // A stray continuation byte or an impossible lead byte is replaced alone, and scanning goes
      // on with the next byte.
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      const bool in_range = j < n && (k == 0 ? is_continuation(p[j], lo, hi) : is_continuation(p[j]));
      if (!in_range) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;  // one replacement for the valid-so-far prefix; resume at the offending byte
    }
    // After a failure j is at the byte that didn't fit, which is then read afresh. E2 82 41 gives
    // one replacement and then "A". As j starts at i + 1, every pass moves forward, even on a
    // sequence cut off by the end.
    i = j;
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must exist, so a closing "%4" stays literal, as does "%4G". Decoded bytes are
    // collected before the UTF-8 check because one character may span several escapes, as in
    // "%C3%A9".
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hex_value(static_cast<unsigned char>(text[i + 1]));
      const int lo = hex_value(static_cast<unsigned char>(text[i + 2]));
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
      bytes.push_back(c);
    } else if (c == '+') {
      bytes.push_back(' ');
    } else {
      bytes.push_back(c);
    }
  }
  return utf8_lossy(bytes);
}

// The first match wins: "a=1&a=2" gives "1" for a. A key without "=" or with nothing after it
// yields an empty string, while nullopt means the key isn't there at all.
std::optional<std::string> query_param(std::string_view query, std::string_view key) {
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = query.find('&', start);
    const std::string_view piece =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const std::size_t eq = piece.find('=');
    const std::string_view raw_key = piece.substr(0, eq);
    const std::string_view raw_value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    if (percent_decode(raw_key) == key) return percent_decode(raw_value);
    if (amp == std::string_view::npos) return std::nullopt;
    start = amp + 1;
  }
}

// The whole buffer is searched, so an end marker that arrived split across two reads is still
// found once both parts are in it.
bool request_head_done(std::string_view bytes) {
  return bytes.size() >= kHeadLimit || bytes.find("\r\n\r\n") != std::string_view::npos;
}

CallbackOutcome classify_callback_request(std::string_view head, std::string_view expected_state) {
  const CallbackOutcome not_callback{};
  const std::string text = utf8_lossy(head);
  // The views below point into text, so it has to live until the function returns.
  std::string_view line = text;
  if (const auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  if (line.empty()) return not_callback;
  const std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return not_callback;
  const std::string_view method = line.substr(0, sp);
  std::string_view target = line.substr(sp + 1);
  target = target.substr(0, target.find(' '));
  if (method != "GET") return not_callback;

  std::string_view path = target, query;
  if (const auto q = target.find('?'); q != std::string_view::npos) {
    path = target.substr(0, q);
    query = target.substr(q + 1);
  }
  if (path != "/callback") return not_callback;

  const auto state = query_param(query, "state");
  // A wrong or missing state gives the same outcome as an unrelated request, whatever code or
  // error comes with it.
  if (!state || !constant_time_equal(*state, expected_state)) return not_callback;

  const auto code = query_param(query, "code");
  const auto error = query_param(query, "error");
  // A code counts only when there is no error parameter, even an empty one. The size limit applies
  // to the decoded value: 200 bytes pass, 201 fall through to the generic error below.
  if (code && !error && !code->empty() && code->size() <= kMaxCodeBytes) {
    return {CallbackOutcome::Kind::Code, *code};
  }
  if (error && is_provider_code(*error)) return {CallbackOutcome::Kind::Error, *error};
  return {CallbackOutcome::Kind::Error, "google"};
}

const CallbackPage kSuccessPage{"200 OK", "You're signed in to Velto", "You can close this tab and return to the app."};
const CallbackPage kErrorPage{"200 OK", "Velto couldn't sign you in",
                              "Return to the Velto app to see why, then try again."};
const CallbackPage kNotFoundPage{"404 Not Found", "Not found", "Nothing here."};

const CallbackPage& page_for(const CallbackOutcome& outcome) {
  switch (outcome.kind) {
    case CallbackOutcome::Kind::Code:
      return kSuccessPage;
    case CallbackOutcome::Kind::Error:
      return kErrorPage;
    case CallbackOutcome::Kind::NotCallback:
      // Leaving the switch here also gives any kind without a case the 404 page. The returned
      // references are to namespace-level constants, so they stay valid after the call.
      break;
  }
  return kNotFoundPage;
}

// Heading and paragraph are inserted without HTML escaping, so page texts must not contain markup
// characters such as "<" or "&".
std::string page_html(const CallbackPage& page) {
  static constexpr std::string_view kStyle =
      "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "font-family:system-ui,-apple-system,'Segoe UI',sans-serif;background:#f4f4f5;color:#18181b}"
      "main{max-width:28rem;margin:1.5rem;padding:2rem;border-radius:1rem;background:#fff;"
      "box-shadow:0 1px 3px rgba(0,0,0,.12);text-align:center}"
      "h1{font-size:1.25rem;margin:0 0 .5rem}"
      "p{margin:0;color:#52525b;line-height:1.5}"
      "@media (prefers-color-scheme:dark){body{background:#09090b;color:#fafafa}main{background:#18181b}"
      "p{color:#a1a1aa}}";
  std::string html;
  html.reserve(1024);
  html += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">";
  html += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
  html += "<meta name=\"color-scheme\" content=\"light dark\"><title>";
  html += page.heading;
  html += "</title><style>";
  html += kStyle;
  html += "</style></head><body><main><h1>";
  html += page.heading;
  html += "</h1><p>";
  html += page.paragraph;
  html += "</p></main></body></html>";
  return html;
}

// The length must be the body's size in bytes, or the browser will cut the page or wait for more.
// The status is copied in as given and must not contain line breaks.
std::string response_head(std::string_view status, std::size_t body_length) {
  std::string head;
  head += "HTTP/1.1 ";
  head += status;
  head += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  head += std::to_string(body_length);
  // No-store and no-referrer keep the page and its address, which carries the code, out of caches
  // and referrer headers. The policy blocks all loading but allows inline styles, which page_html
  // needs for its style block.
  head +=
      "\r\nCache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'none'; "
      "frame-ancestors 'none'\r\n"
      "Connection: close\r\n\r\n";
  return head;
}

}  // namespace signin
