/*
 * Follows a request from its path to the body, MIME type and headers of the response. Assets::get
 * finds an embedded file by its exact path and decompresses it; serve_asset builds on that with
 * fallback paths and, for HTML, a content security policy completed with digests and nonces.
 * Fixture compresses a few small files and keeps the bytes, digests and page entries next to the
 * Assets built from them, so they live as long as it does. The last test checks the wildcard
 * patterns of glob_match on their own.
 */
#include "shell/assets.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <map>

namespace {

// On entry size is the room in the buffer, on return the number of bytes written. The vector is
// cut to that, since get refuses a stream with bytes after its end.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small table: two pages, a script, a style sheet and a font.
struct Fixture {
  // The map owns the compressed bytes and yields them in ascending path order, which is the order
  // files gets.
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> data;
  std::vector<shell::EmbeddedFile> files;
  std::vector<std::string_view> digests{"'sha256-a'", "'sha256-b'"};
  std::vector<std::string_view> overlay_inline{"'sha256-inline'"};
  std::vector<shell::PageDigests> pages;
  shell::Assets assets;

  Fixture() {
    for (auto [path, body] : std::initializer_list<std::pair<std::string, std::string>>{
             {"/assets/app-AbCd1234.js", "console.log(1)"},
             {"/assets/font-xyz.woff2", std::string("\0\1\2", 3)},
             {"/assets/src-AAAAAAAA.css", "body{}"},
             {"/docs/index.html", "<p>docs</p>"},
             {"/index.html", "<p>main</p>"},
             {"/overlay.html", "<p>overlay</p>"},
         })
      data[path] = brotli(body);
    for (auto& [path, bytes] : data) files.push_back({path, bytes});
    pages.push_back({"/overlay.html", overlay_inline});
    // Comes last, once files and pages are full: a later push_back could move their elements and
    // leave a view of them dangling.
    assets = {files, digests, pages};
  }
};

// Has a style-src in the middle and no script-src, so completing it has to extend one directive
// and append the other.
constexpr std::string_view kCsp = "default-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'";

TEST(Assets, GetDecodesExactPathsOnly) {
  Fixture f;
  EXPECT_EQ(f.assets.get("/index.html"), "<p>main</p>");
  // The length is given because the content starts with a NUL byte; without it the expected string
  // would be empty.
  EXPECT_EQ(f.assets.get("/assets/font-xyz.woff2"), std::string("\0\1\2", 3));
  // Case, the leading slash and a trailing slash all count here. Fallbacks belong to serve_asset.
  EXPECT_EQ(f.assets.get("/INDEX.html"), std::nullopt);
  EXPECT_EQ(f.assets.get("index.html"), std::nullopt);
  EXPECT_EQ(f.assets.get("/index.html/"), std::nullopt);
}

TEST(Assets, BrokenStreamIsNotServed) {
  Fixture f;
  auto bytes = f.data.at("/index.html");
  bytes.push_back(0);  // trailing garbage after a complete stream
  shell::EmbeddedFile bad{"/index.html", bytes};
  shell::Assets a{std::span(&bad, 1), {}, {}};
  EXPECT_EQ(a.get("/index.html"), std::nullopt);
  bytes.resize(bytes.size() / 2);  // truncated
  // The entry is set again after bytes was cut, so the second lookup gets the shortened stream.
  bad.brotli = bytes;
  EXPECT_EQ(a.get("/index.html"), std::nullopt);
}

TEST(Assets, ServingFallbacks) {
  Fixture f;
  struct Case {
    std::string_view request, served, mime;
  };
  // A path without a file of its own may match with ".html" added (/overlay) or as a folder with
  // an index.html (/docs). Failing that, the main page is served with status 200, even for a
  // missing script, and the MIME type follows the file served, not the one requested.
  for (auto c : std::initializer_list<Case>{
           {"/index.html", "/index.html", "text/html"},
           {"/index", "/index.html", "text/html"},
           {"/overlay", "/overlay.html", "text/html"},
           {"/docs", "/docs/index.html", "text/html"},
           {"/docs/", "/docs/index.html", "text/html"},
           {"/", "/index.html", "text/html"},
           {"/assets/nope.js", "/index.html", "text/html"},
           {"/assets/app-AbCd1234.js", "/assets/app-AbCd1234.js", "text/javascript"},
           {"/assets/src-AAAAAAAA.css", "/assets/src-AAAAAAAA.css", "text/css"},
           {"/assets/font-xyz.woff2", "/assets/font-xyz.woff2", "font/woff2"},
       }) {
    SCOPED_TRACE(c.request);
    auto r = shell::serve_asset(f.assets, kCsp, c.request);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.path, c.served);
    EXPECT_EQ(r.mime_type, c.mime);
    EXPECT_EQ(r.body, f.assets.get(c.served));
    // The policy header goes with HTML pages only.
    EXPECT_EQ(r.headers.empty(), c.mime != "text/html");
  }
}

TEST(Assets, PolicyCompletion) {
  Fixture f;
  int n = 0;
  // Counting nonces shows the order of use: the script nonce is drawn first, then the style nonce.
  // The first page gets n1 and n2, the second n3 and n4.
  auto nonce = [&] { return "n" + std::to_string(++n); };
  auto main = shell::serve_asset(f.assets, kCsp, "/index.html", nonce);
  ASSERT_EQ(main.headers.size(), 1u);
  EXPECT_EQ(main.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(main.headers[0].second,
            "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-n2'; object-src 'none'; "
            "script-src 'self' 'sha256-a' 'sha256-b' 'nonce-n1'");
  // The overlay has an inline digest of its own, which comes after the shared digests and before
  // the nonce. The main page must not list it.
  auto overlay = shell::serve_asset(f.assets, kCsp, "/overlay", nonce);
  EXPECT_EQ(overlay.headers[0].second,
            "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-n4'; object-src 'none'; "
            "script-src 'self' 'sha256-a' 'sha256-b' 'sha256-inline' 'nonce-n3'");
}

TEST(Assets, ExistingScriptDirectiveIsExtendedInPlace) {
  // The reverse of kCsp: script-src is present and keeps its place at the front, while the missing
  // style-src is appended, starting from 'self'. The first nonce is for scripts, the second for
  // styles.
  EXPECT_EQ(shell::complete_csp("script-src 'self'; default-src 'none'", std::vector<std::string_view>{"'sha256-x'"}, {},
                                "a", "b"),
            "script-src 'self' 'sha256-x' 'nonce-a'; default-src 'none'; style-src 'self' 'nonce-b'");
}

TEST(Assets, EachResponseHasFreshNonces) {
  Fixture f;
  auto a = shell::serve_asset(f.assets, kCsp, "/index.html");
  auto b = shell::serve_asset(f.assets, kCsp, "/index.html");
  EXPECT_NE(a.headers[0].second, b.headers[0].second);
  const auto nonce = shell::random_nonce();
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Assets, UnknownPathWithoutMainPageIs404) {
  // With no /index.html in the table, the last fallback fails too.
  shell::Assets empty{};
  EXPECT_EQ(shell::serve_asset(empty, kCsp, "/x").status, 404);
}

// A star matches any run of characters, slashes and the empty run included. The rest must match
// exactly, case included, and the pattern has to cover the whole text: "aXbYbZ" fails "a*b*c" for
// want of a final c.
TEST(Capabilities, GlobMatch) {
  struct Case {
    std::string_view pattern, text;
    bool match;
  };
  for (auto c : std::initializer_list<Case>{
           {"https://*", "https://example.com/a", true},
           {"https://*", "https://", true},
           {"https://*", "http://example.com", false},
           {"mailto:*", "mailto:a@b.c", true},
           {"mailto:*", "MAILTO:a@b.c", false},
           {"*", "", true},
           {"a*b*c", "aXbYbZc", true},
           {"a*b*c", "aXbYbZ", false},
           {"tel:*", "file:///etc/passwd", false},
       }) {
    EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
