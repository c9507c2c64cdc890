/*
 * Turns a name suggested by a page into one fit for the disk, then finds a free place for it in a
 * folder. The suggestion loses its folders, control characters, outer spaces and trailing dots
 * before it is cut to length, and the numbered names keep to the same byte limit.
 */
#include "shell/download_name.hpp"

namespace shell {

namespace {

constexpr size_t kMaxName = 255;

// Cuts `s` to at most `max` bytes without splitting a UTF-8 character.
std::string cut_utf8(std::string s, size_t max) {
  if (s.size() <= max) return s;
  // s[end] is the first byte dropped; while it continues a character, the cut moves back to that
  // character's start.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (char c : suggested)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  name = cut_utf8(std::move(name), kMaxName);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::filesystem::path free_download_path(const std::filesystem::path& dir, const std::string& name,
                                         const std::function<bool(const std::filesystem::path&)>& exists) {
  auto candidate = dir / name;
  if (!exists(candidate)) return candidate;
  // The number goes before the extension; a leading dot is part of the stem.
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::string stem = name.substr(0, dot), ext = name.substr(dot);
  for (int i = 1;; ++i) {
    std::string tail = " (" + std::to_string(i) + ")" + ext;
    // The stem gives way to the number and extension: beside " (1).txt", 8 bytes, it keeps at most
    // 247.
    candidate = dir / (cut_utf8(stem, kMaxName - tail.size()) + tail);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace shell
