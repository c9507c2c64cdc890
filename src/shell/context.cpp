/*
 * Looks things up in the context's tables: command grants, opener patterns, embedded files and
 * inline script digests. Grants and files are found by binary search, and file contents are
 * decompressed anew on each request.
 */
#include "shell/context.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace shell {

// The star is the sole wildcard, and it also matches slashes and empty text. On a mismatch the
// last star takes one more character and matching resumes after it: with a*c and abcc, the star
// first takes b, then bc, and the final c matches.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with one backtrack point: linear in practice, no recursion.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

const GrantEntry* Capabilities::find(std::string_view command) const {
  // Needs entries sorted by command; in another order an existing grant can be missed.
  auto it = std::lower_bound(entries.begin(), entries.end(), command,
                             [](const GrantEntry& e, std::string_view c) { return e.command < c; });
  return it != entries.end() && it->command == command ? &*it : nullptr;
}

bool Capabilities::allows(std::string_view command, std::string_view window_label) const {
  const auto* e = find(command);
  return e && std::find(e->windows.begin(), e->windows.end(), window_label) != e->windows.end();
}

bool Capabilities::opener_allows(std::string_view url) const {
  // Deny patterns are tried first, so they win over a matching allow pattern; a URL that matches
  // neither is refused.
  for (auto d : opener_deny)
    if (glob_match(d, url)) return false;
  for (auto a : opener_allow)
    if (glob_match(a, url)) return true;
  return false;
}

const EmbeddedFile* Assets::find(std::string_view path) const {
  // Needs files sorted by path.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> Assets::get(std::string_view path) const {
  const auto* f = find(path);
  if (!f) return std::nullopt;
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  size_t avail_in = f->brotli.size();
  const uint8_t* next_in = f->brotli.data();
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buf[64 * 1024];
  // Repeats while the 64 KiB buffer is too small for the remaining output. Truncated input ends
  // the loop with a needs-more-input result and corrupt input with an error, and both are turned
  // down below.
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t avail_out = sizeof buf;
    auto* next_out = reinterpret_cast<uint8_t*>(buf);
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(buf, sizeof buf - avail_out);
  }
  BrotliDecoderDestroyInstance(st);
  // One complete stream with nothing after it; anything else is a broken table.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::span<const std::string_view> Assets::inline_digests_for(std::string_view page) const {
  for (const auto& p : inline_digests)
    if (p.page == page) return p.digests;
  return {};
}

}  // namespace shell
