/*
 * Turns the update endpoint's JSON answer into a FoundUpdate, or throws ParseError with the
 * failure text. parse_release checks the version, then the date, then the download address and
 * signature, so the first bad field in that order decides the error. Versions pass through strip_v
 * and parse_version, and pub_date through format_pub_date, which validates the text by position
 * and rewrites it. Nothing is kept between calls.
 */
#include "updater/release.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace updater {

namespace {

// Needs exactly `n` decimal digits at `pos`; a short input, sign or space gives false. `out` may
// then be unset or partial, so use it only after true. The widths used here, 2 and 4 digits,
// cannot overflow an int.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::optional<std::string> format_pub_date(std::string_view s, std::string* reason) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  int y, mo, d, h, mi, sec;
  // The size test comes before the fixed indexes: with at least 19 characters, s[4] through s[16]
  // exist and need no bounds checks of their own.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return fail("input is not a valid RFC 3339 date");
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return fail("invalid date-time separator");
  if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return fail("input is not a valid RFC 3339 time");
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it indexes kDays. February gains a day in leap years:
  // 2024-02-29 is within 28 + 1, 2023-02-29 is not.
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap(y))) return fail("invalid date");
  // Second 60 passes, as RFC 3339 allows leap seconds, and is printed unchanged.
  if (h > 23 || mi > 59 || sec > 60) return fail("invalid time");
  size_t pos = 19;
  std::string frac;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') frac += s[pos++];
    if (frac.empty() || frac.size() > 9) return fail("invalid fractional seconds");
  }
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  // Trailing zeros are gone by now: .250 prints as .25, while .000 and a missing fraction both
  // print as .0.
  if (frac.empty()) frac = "0";
  char sign = '+';
  int oh = 0, om = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    sign = s[pos];
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return fail("invalid offset");
    pos += 6;
  } else {
    return fail("missing offset");
  }
  if (pos != s.size()) return fail("trailing input");
  char buf[96];
  // The hour is the one unpadded field: 2025-03-04T09:05:00.250Z becomes 2025-03-04 9:05:00.25
  // +00:00:00. With at most nine fraction digits the text has at most 39 characters, so it fits
  // `buf`.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:00", y, mo, d, h, mi, sec, frac.c_str(),
                sign, oh, om);
  return std::string(buf);
}

FoundUpdate parse_release(std::string_view body, std::string_view current_version) {
  using nlohmann::json;
  // With exceptions off, a syntax error comes back as a discarded value, which the next line turns
  // into ParseError.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw ParseError{"the updater response is not a JSON object"};

  FoundUpdate u;
  u.current_version = std::string(current_version);
  auto v = j.find("version");
  if (v == j.end() || !v->is_string()) throw ParseError{"the `version` field was not set on the updater response"};
  // This is a view into the string held by `j`, so `j` must outlive it unchanged.
  const auto version_text = strip_v(v->get_ref<const std::string&>());
  auto parsed = parse_version(version_text);
  if (!parsed) throw ParseError{"invalid value for `version`: " + std::string(version_text)};
  u.version = parsed->text();

  if (auto n = j.find("notes"); n != j.end() && n->is_string()) u.notes = n->get<std::string>();
  if (auto p = j.find("pub_date"); p != j.end() && !p->is_null()) {
    // Used as is when pub_date is not a string; format_pub_date overwrites it when a string fails
    // to parse.
    std::string reason = "expected an RFC 3339 date-time string";
    std::optional<std::string> date;
    if (p->is_string()) date = format_pub_date(p->get_ref<const std::string&>(), &reason);
    if (!date) throw ParseError{"invalid value for `pub_date`: " + reason};
    u.date = std::move(date);
  }

  auto text_field = [](const json& obj, const char* key) -> std::optional<std::string> {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (auto platforms = j.find("platforms"); platforms != j.end() && platforms->is_object()) {
    const json* entry = nullptr;
    // The first key whose entry is an object wins. If none matches, the parse fails without trying
    // the top-level fields, which serve only responses that have no `platforms` object.
    for (auto key : kPlatformKeys) {
      auto it = platforms->find(std::string(key));
      if (it != platforms->end() && it->is_object()) {
        entry = &*it;
        break;
      }
    }
    if (!entry) {
      std::string tried;
      for (auto key : kPlatformKeys) tried += (tried.empty() ? "`" : " or `") + std::string(key) + "`";
      throw ParseError{"the platform " + tried + " was not found on the response `platforms` object"};
    }
    auto url = text_field(*entry, "url");
    auto sig = text_field(*entry, "signature");
    if (!url) throw ParseError{"the `url` field was not set on the updater response"};
    if (!sig) throw ParseError{"the `signature` field was not set on the updater response"};
    u.url = *url;
    u.signature = *sig;
  } else {
    auto url = text_field(j, "url");
    auto sig = text_field(j, "signature");
    if (!url) throw ParseError{"the `url` field was not set on the updater response"};
    if (!sig) throw ParseError{"the `signature` field was not set on the updater response"};
    u.url = *url;
    u.signature = *sig;
  }
  return u;
}

}  // namespace updater
