/*
 * Parses, prints and orders semantic versions for the updater. parse_version cuts the text at its
 * separators with split and checks every piece, so an accepted Version has no empty identifiers
 * and no numeric ones with leading zeros. compare relies on that when it orders numeric
 * identifiers as text.
 */
#include "updater/version.hpp"

#include <charconv>

namespace updater {

namespace {

bool is_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == s.npos; }
bool is_ident(std::string_view s) {
  return !s.empty() &&
         s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") == s.npos;
}

std::optional<unsigned long long> number(std::string_view s) {
  // "0" passes and "01" doesn't. A value too large for the type, such as 18446744073709551616,
  // fails in from_chars and is refused, not wrapped.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Keeps empty pieces, so "1..2" gives three and an empty text gives one; the callers' checks then
// reject them. The views point into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (;;) {
    auto e = s.find(sep, pos);
    out.push_back(s.substr(pos, e == s.npos ? s.npos : e - pos));
    if (e == s.npos) return out;
    pos = e + 1;
  }
}

}  // namespace

std::string_view strip_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  // Build metadata is cut off first because it may contain hyphens: in 1.0.0+a-b the hyphen starts
  // no pre-release.
  if (auto plus = text.find('+'); plus != text.npos) {
    auto build = text.substr(plus + 1);
    for (auto id : split(build, '.'))
      if (!is_ident(id)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first hyphen separates: 1.0.0-rc-1.2 has the identifiers "rc-1" and "2".
  if (auto dash = text.find('-'); dash != text.npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      if (!is_ident(id) || (is_digits(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      v.pre.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  auto a = number(parts[0]), b = number(parts[1]), c = number(parts[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

std::string Version::text() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre.size(); ++i) s += (i ? "." : "-") + pre[i];
  if (!build.empty()) s += "+" + build;
  return s;
}

int compare(const Version& a, const Version& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A pre-release sorts before the release.
  if (a.pre.empty() || b.pre.empty()) return cmp(a.pre.empty(), b.pre.empty());
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    // Numeric identifiers can exceed any integer type, so they are compared by length, then as
    // text: 9 sorts before 10 because it is shorter.
    const bool nx = is_digits(x), ny = is_digits(y);
    int c = 0;
    if (nx && ny)
      c = x.size() != y.size() ? cmp(x.size(), y.size()) : cmp(x, y);
    else if (nx != ny)
      c = nx ? -1 : 1;  // numeric identifiers sort before alphanumeric ones
    else
      c = cmp(x, y);
    if (c) return c;
  }
  // When all shared identifiers are equal, the longer list wins: 1.0.0-alpha sorts before
  // 1.0.0-alpha.1.
  return cmp(a.pre.size(), b.pre.size());
}

bool identical(const Version& a, const Version& b) { return compare(a, b) == 0 && a.build == b.build; }

}  // namespace updater
