/*
 * Finds, downloads and installs an update through one shared PendingUpdate. check_update stores a
 * newer release, download_update fetches and verifies its archive, and install_update hands the
 * bytes to the hooks, so the steps have to run in that order. The state lock is free during
 * network transfers but held throughout the install. While a download runs or verified bytes are
 * held, check_update leaves found_update alone, so the bytes keep belonging to the release it
 * describes.
 */
#include "updater/updater.hpp"

#include <curl/curl.h>

#include <memory>

#include "updater/http.hpp"
#include "updater/minisign.hpp"

namespace updater {

namespace {

using shell::CommandError;

constexpr const char* kUserAgent = "velto-updater/1";

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 code point at `i` (0xFFFD on a bad sequence) and its length.
char32_t decode_at(const std::string& s, size_t i, size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 110 means 2, 1110 means 3, 11110 means 4. Anything
  // else counts as one byte, so a caller can still step past it.
  len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (len == 1) return b < 0x80 ? b : 0xFFFD;
  if (i + len > s.size()) return len = 1, 0xFFFD;
  // The mask keeps the lead byte's payload bits and each later byte adds six. For E3 80 80, 0xE3 &
  // 0x0F is 3, and two shifts by six give 0x3000, the ideographic space.
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

std::string trim_unicode(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end) {
    size_t len;
    if (!is_unicode_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  while (end > begin) {
    // Walks back over continuation bytes (10xxxxxx) to the lead byte, because decode_at must start
    // there to recognise a multi-byte space.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t len;
    if (!is_unicode_space(decode_at(s, start, len))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

struct Url {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h{curl_url(), curl_url_cleanup};
  std::string part(CURLUPart what) const {
    char* out = nullptr;
    // A component that is absent or can't be read comes back as an empty string, so callers can't
    // tell the two apart. libcurl allocates `out`, hence the copy and curl_free.
    if (curl_url_get(h.get(), what, &out, 0) != CURLUE_OK || !out) return {};
    std::string s(out);
    curl_free(out);
    return s;
  }
};

bool is_local_host(const std::string& host) { return host == "localhost" || host == "127.0.0.1"; }

// The released download may only come over https, or http from the same local hosts as the API.
bool plain_http_allowed(const std::string& url) {
  Url u;
  if (curl_url_set(u.h.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  return u.part(CURLUPART_SCHEME) == "http" && is_local_host(u.part(CURLUPART_HOST));
}

// Clears the downloading mark on every way out of a download.
struct DownloadingMark {
  shell::Managed<PendingUpdate>& state;
  // Takes the lock itself, so it must not run while the same thread still holds it.
  ~DownloadingMark() { state.lock()->update_downloading = false; }
};

void verify(const Settings& settings, const FoundUpdate& update, const std::vector<unsigned char>& archive) {
  // Throws VerifyError on a bad signature, so the version comparison below works on a comment the
  // signature covers.
  const auto comment = minisign_verify(settings.pubkey, update.signature, archive);
  const auto signed_for = signed_version(comment);
  if (!signed_for) {
    if (!settings.signed_version_required) return;
    throw VerifyError(
        "The update signature does not specify the version it was signed for, which the updater requires. "
        "Re-sign and re-publish the release, or switch the signed-version requirement off.");
  }
  const auto a = parse_version(strip_v(*signed_for));
  const auto b = parse_version(strip_v(update.version));
  // Build metadata counts too: 1.4.0+a does not match 1.4.0+b, although both have equal
  // precedence. A signed "v1.4.0" matches an announced 1.4.0. If either text isn't a semantic
  // version, the raw strings must be equal.
  const bool same = a && b ? identical(*a, *b) : *signed_for == update.version;
  if (!same)
    throw VerifyError("The update was signed for version " + *signed_for +
                      " but the update endpoint announced version " + update.version +
                      ". The endpoint response may have been tampered with to force installing a different release.");
}

}  // namespace

std::string update_endpoint(const std::string& api_url, const std::string& current_version) {
  Url base;
  const auto trimmed = trim_unicode(api_url);
  if (trimmed.empty() || curl_url_set(base.h.get(), CURLUPART_URL, trimmed.c_str(), 0) != CURLUE_OK)
    throw CommandError("Invalid server URL");
  // A query or fragment would swallow the endpoint's path.
  if (!base.part(CURLUPART_QUERY).empty() || !base.part(CURLUPART_FRAGMENT).empty() ||
      trimmed.find_first_of("?#") != std::string::npos)
    throw CommandError("Invalid server URL");
  const auto scheme = base.part(CURLUPART_SCHEME);
  if (!(scheme == "https" || (scheme == "http" && is_local_host(base.part(CURLUPART_HOST)))))
    throw CommandError("Updates need an https server");
  // libcurl's rebuilt URL may end in a slash. Removing the trailing ones keeps the join from
  // producing "//": a base path of /app/ gives /app/v1/desktop/update/…
  auto text = base.part(CURLUPART_URL);
  while (!text.empty() && text.back() == '/') text.pop_back();
  const auto endpoint = text + "/v1/desktop/update/linux/x86_64/" + current_version;
  Url check;
  // Parses the joined text again, since the version was appended without any escaping.
  if (auto rc = curl_url_set(check.h.get(), CURLUPART_URL, endpoint.c_str(), 0); rc != CURLUE_OK)
    throw CommandError("Invalid update URL: " + std::string(curl_url_strerror(rc)));
  if (check.part(CURLUPART_SCHEME) != "https")
    throw CommandError("The configured updater endpoint must use a secure protocol like `https`.");
  return endpoint;
}

shell::Json update_info(const FoundUpdate& u) {
  shell::Json j = shell::Json::object();
  j["version"] = u.version;
  j["currentVersion"] = u.current_version;
  j["notes"] = u.notes ? shell::Json(*u.notes) : shell::Json(nullptr);
  j["date"] = u.date ? shell::Json(*u.date) : shell::Json(nullptr);
  return j;
}

namespace {
shell::Json info_or_null(const std::optional<FoundUpdate>& u) { return u ? update_info(*u) : shell::Json(nullptr); }
}  // namespace

shell::Json check_update(shell::Managed<PendingUpdate>& state, const Settings& settings, const std::string& api_url) {
  {
    auto s = state.lock();
    // Answers from the state without going online, because replacing found_update now would
    // separate it from the bytes being fetched or already held.
    if (s->update_downloading || s->downloaded_bytes) return info_or_null(s->found_update);
  }
  // Stays outside the try block, so address errors keep their own text without the "Update check
  // failed" prefix.
  const auto endpoint = update_endpoint(api_url, settings.current_version);

  std::optional<FoundUpdate> result;
  try {
    HttpRequest req;
    req.url = endpoint;
    req.headers = {"Accept: application/json", std::string("User-Agent: ") + kUserAgent};
    req.ca_file = settings.ca_file;
    req.total_timeout_s = 60;
    req.max_body = 1 << 20;
    HttpHead head;
    std::string body;
    http_get(req, [&](const HttpHead& h) { head = h; }, [&](const char* d, size_t n) { body.append(d, n); });
    // No update on offer; storing the empty result also clears a release found by an earlier
    // check.
    if (head.status == 204) {
      result = std::nullopt;
    } else if (head.status >= 200 && head.status <= 299) {
      auto offered = parse_release(body, settings.current_version);
      const auto running = parse_version(settings.current_version);
      const auto version = parse_version(offered.version);
      // Only a strictly newer version is offered; the same or an older one gives null. A
      // current_version that doesn't parse, for instance one with a leading "v", gives null as
      // well.
      if (running && version && compare(*version, *running) > 0) result = std::move(offered);
    } else {
      throw HttpError("Could not fetch a valid release JSON from the remote");
    }
  } catch (const ParseError& e) {
    throw CommandError("Update check failed: " + e.text);
  } catch (const HttpError& e) {
    throw CommandError(std::string("Update check failed: ") + e.what());
  }

  auto s = state.lock();
  // The lock was free during the request, so a download may have started or finished meanwhile.
  // Its release then stays and this result is dropped.
  if (s->update_downloading || s->downloaded_bytes) return info_or_null(s->found_update);
  s->found_update = std::move(result);
  return info_or_null(s->found_update);
}

void download_update(shell::Managed<PendingUpdate>& state, const Settings& settings,
                     const shell::ChannelPtr& on_event) {
  FoundUpdate update;
  {
    auto s = state.lock();
    if (s->downloaded_bytes) return;
    if (s->update_downloading) throw CommandError("The update is already downloading.");
    if (!s->found_update) throw CommandError("No update is ready \u2014 check for updates first.");
    update = *s->found_update;
    // Set under the same lock as the tests above, so of two simultaneous calls only one gets past
    // them.
    s->update_downloading = true;
  }
  // Created only after this call has set the mark; a call refused above must not clear another
  // download's mark. The block has already released the lock that the destructor takes.
  DownloadingMark mark{state};

  auto send = [&](const std::string& text) {
    if (on_event) on_event->send_text(text);  // a page that went away is not an error
  };
  std::vector<unsigned char> archive;
  try {
    HttpRequest req;
    req.url = update.url;
    req.headers = {"Accept: application/octet-stream", std::string("User-Agent: ") + kUserAgent};
    req.allow_plain_http = plain_http_allowed(update.url);
    req.ca_file = settings.ca_file;
    // Goes into the message as a bare JSON literal, so an unknown length reads as null.
    std::string total = "null";
    http_get(
        req,
        [&](const HttpHead& h) {
          if (h.status < 200 || h.status > 299)
            throw HttpError("Download request failed with status: " + std::to_string(h.status) + " " + h.reason);
          if (h.content_length) total = std::to_string(*h.content_length);
        },
        [&](const char* d, size_t n) {
          // Sent before the chunk is appended, hence the + n: with 1000 bytes held and 500
          // arriving, it reports 1500.
          send("{\"kind\":\"downloading\",\"downloaded\":" + std::to_string(archive.size() + n) +
               ",\"total\":" + total + "}");
          archive.insert(archive.end(), d, d + n);
        });
    send("{\"kind\":\"verifying\"}");
    verify(settings, update, archive);
  } catch (const std::exception& e) {
    throw CommandError(std::string("Update download failed: ") + e.what());
  }
  // Reached only after verify returned, so a failed archive is never stored. The temporary lock
  // ends with this statement, before `mark` locks again.
  state.lock()->downloaded_bytes = std::move(archive);
}

void install_update(shell::Managed<PendingUpdate>& state, const InstallHooks& hooks) {
  // Held to the end, so no check or download can change the state during the install.
  auto s = state.lock();
  if (!s->found_update || !s->downloaded_bytes) throw CommandError("The update hasn't been downloaded yet.");
  if (auto refused = hooks.begin_install()) throw CommandError(*refused);
  std::filesystem::path program;
  try {
    program = hooks.install(*s->downloaded_bytes);
  } catch (const std::exception& e) {
    // Every path after a successful begin_install must call this, or the capture state stays
    // marked as installing.
    hooks.end_install();
    throw CommandError(std::string("Update failed: ") + e.what());
  }
  // Comes before the restart, so a restart that fails doesn't leave that mark behind.
  hooks.end_install();
  try {
    hooks.restart(program);
  } catch (const std::exception& e) {
    throw CommandError(std::string("Update failed: ") + e.what());
  }
  // Reached only when restart returned, which means the program was not replaced. The bytes stay
  // in the state, so the command can be called again.
  throw CommandError("Update failed: Velto could not restart; start it again to finish the update.");
}

}  // namespace updater
