// The generated context: the values the program acts on, and the embedded table against the built pages.
#include "context/app_context.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "shell/assets.hpp"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as stored, since the result is compared with embedded data.
// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a digest as a content security policy spells it, with the single quotes as part of the
// text, so it can be compared directly with the stored digests.
std::string sha256_digest(std::string_view bytes) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The size from the libsodium macro includes the closing NUL, so the buffer can be turned into a
  // std::string without a length.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

TEST(Context, Product) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  EXPECT_EQ(ctx.config.product_name, "Velto");
  EXPECT_EQ(ctx.config.version, "0.1.66");
  EXPECT_EQ(ctx.package.version_text, "0.1.66");
  // The version is pinned both as text and as three numbers, so a version change has to update all
  // of these lines together.
  EXPECT_EQ(ctx.package.version.major, 0u);
  EXPECT_EQ(ctx.package.version.minor, 1u);
  EXPECT_EQ(ctx.package.version.patch, 66u);
  EXPECT_EQ(ctx.package.description, "Velto \u2014 real-time interview and meeting copilot");
  EXPECT_EQ(ctx.package.package_name, "velto-desktop");
  EXPECT_FALSE(ctx.config.identifier.empty());
  EXPECT_EQ(ctx.config.identifier.find('/'), std::string_view::npos);  // it names directories and the keyring item
}

TEST(Context, MainWindow) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  // This has to be an ASSERT: with an empty list the next line would index past the end.
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Velto");
  EXPECT_EQ(w.width, 620);
  EXPECT_EQ(w.height, 640);
  EXPECT_EQ(w.min_width, 320);
  EXPECT_EQ(w.min_height, 360);
  EXPECT_TRUE(w.center);
  EXPECT_TRUE(w.transparent);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_TRUE(w.hidden_title);
  EXPECT_FALSE(w.drag_drop);
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focus);
  EXPECT_FALSE(w.skip_taskbar || w.content_protected || w.fullscreen || w.maximized);
  EXPECT_EQ(w.traffic_light_x, 12);
  EXPECT_EQ(w.traffic_light_y, 14);
}

TEST(Context, PolicyText) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  // Adjacent literals are joined without a separator, so the space that ends each piece but the
  // last belongs to the policy.
  EXPECT_EQ(ctx.config.csp,
            "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost http://localhost:* ws://localhost:* "
            "http://127.0.0.1:* ws://127.0.0.1:* https: wss:; img-src 'self' data: blob:; media-src 'self' blob:; "
            "style-src 'self' 'unsafe-inline'; font-src 'self' data:; object-src 'none'; base-uri 'none'; "
            "form-action 'none'; frame-src 'none'");
  EXPECT_EQ(ctx.config.csp.size(), 331u);
}

TEST(Context, Updater) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  EXPECT_TRUE(ctx.config.updater.endpoints.empty());
  EXPECT_EQ(ctx.config.updater.pubkey.size(), 152u);
  EXPECT_TRUE(ctx.config.updater.signed_version_required);
}

TEST(Context, DefaultIcon) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  EXPECT_EQ(ctx.default_icon.width, 32);
  EXPECT_EQ(ctx.default_icon.height, 32);
  // 32 x 32 pixels at 4 bytes each make 4096 bytes.
  EXPECT_EQ(ctx.default_icon.rgba.size(), 4096u);
}

TEST(Grant, EntriesAndWindows) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  const auto& caps = ctx.capabilities;
  // Pins the size of the whole grant: granting or withdrawing a command changes this number, even
  // when the table below does not mention that command.
  EXPECT_EQ(caps.entries.size(), 120u);
  for (const auto& e : caps.entries) {
    // Stops the test before an entry with fewer windows is indexed, and names the command at
    // fault. The two labels are expected in this order.
    ASSERT_EQ(e.windows.size(), 2u) << e.command;
    EXPECT_EQ(e.windows[0], "main");
    EXPECT_EQ(e.windows[1], "region");
  }
  // There are two ways to be refused: a granted command asked for by an unknown window label
  // (set_size for "other"), and a command that is not granted even to the main window (set_title).
  struct Case {
    std::string_view command, window;
    bool allowed;
  };
  // The element type is spelled out because a nested braced list cannot tell the compiler that its
  // rows are Case objects.
  for (auto c : std::initializer_list<Case>{
           {"plugin:window|set_size", "main", true},
           {"plugin:window|set_size", "region", true},
           {"plugin:window|set_size", "other", false},
           {"plugin:window|set_title", "main", false},
           {"plugin:window|set_decorations", "main", false},
           {"plugin:window|set_skip_taskbar", "main", false},
           {"plugin:clipboard-manager|write_text", "region", true},
           {"plugin:clipboard-manager|read_text", "main", false},
           {"plugin:global-shortcut|register", "main", true},
           {"plugin:global-shortcut|register_all", "main", false},
           {"plugin:opener|open_url", "main", true},
           {"plugin:opener|open_path", "main", false},
           {"plugin:drop|take_file", "main", true},
           {"plugin:updater|check", "main", false},
           {"plugin:event|emit_to", "region", true},
           {"plugin:window-state|save_window_state", "main", true},
           {"plugin:app|version", "region", true},
       }) {
    EXPECT_EQ(caps.allows(c.command, c.window), c.allowed) << c.command << " for " << c.window;
  }
}

TEST(Grant, OpenerScope) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  for (auto url : {"https://example.com/x?y=1", "http://localhost:5173/", "mailto:hi@example.com", "tel:+15551234"})
    EXPECT_TRUE(ctx.capabilities.opener_allows(url)) << url;
  for (auto url : {"file:///etc/passwd", "velto://localhost/index.html", "javascript:alert(1)", "ftp://x", "", "HTTPS://x"})
    EXPECT_FALSE(ctx.capabilities.opener_allows(url)) << url;
}

// The embedded table holds exactly the built pages, each decoding to the built bytes.
TEST(Embedded, MatchesTheBuiltPages) {
  const auto assets = velto::embedded_assets();
  // The pages must have been built before this test runs, because the directory iterator throws
  // when the directory does not exist.
  const fs::path dist = fs::path(VELTO_BINARY_DIR) / "web-dist";
  std::set<std::string> on_disk;
  // Paths on disk are brought into the form of the table's keys: relative to the root, with
  // forward slashes and a leading slash, so web-dist/assets/a.js becomes /assets/a.js.
  for (const auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file()) on_disk.insert("/" + fs::relative(e.path(), dist).generic_string());
  std::set<std::string> embedded;
  for (const auto& f : assets.files) embedded.insert(std::string(f.path));
  // Comparing whole sets catches both a built file that was not embedded and an embedded file that
  // is no longer built.
  EXPECT_EQ(embedded, on_disk);
  // The leading slash is cut off first, because joining a path with an absolute one discards the
  // left side and would read from the file system root.
  for (const auto& path : on_disk) EXPECT_EQ(assets.get(path), read_file(dist / path.substr(1))) << path;
  EXPECT_TRUE(std::is_sorted(assets.files.begin(), assets.files.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
}

TEST(Embedded, ScriptDigestsCoverEveryScriptAndNothingElse) {
  // sodium_init returns 0 the first time, 1 when the library is already initialised and -1 on
  // failure, so any value from 0 up is good.
  ASSERT_GE(sodium_init(), 0);
  const auto assets = velto::embedded_assets();
  // A multiset keeps repeats: two scripts with the same bytes need two stored digests, which a
  // plain set would not notice.
  std::multiset<std::string> expected;
  for (const auto& f : assets.files)
    if (f.path.ends_with(".js")) expected.insert(sha256_digest(*assets.get(f.path)));
  // Without a single script, both sides could be empty and the comparison below would pass without
  // checking anything.
  ASSERT_FALSE(expected.empty());
  std::multiset<std::string> stored(assets.script_digests.begin(), assets.script_digests.end());
  EXPECT_EQ(stored, expected);
  EXPECT_TRUE(std::is_sorted(assets.script_digests.begin(), assets.script_digests.end()));
  // Two quotes, the 7 characters of "sha256-" and 44 characters of base64 for 32 bytes make 53.
  for (auto d : assets.script_digests) EXPECT_EQ(d.size(), 53u);
  EXPECT_TRUE(assets.inline_digests_for("/index.html").empty());
  EXPECT_TRUE(assets.inline_digests_for("/overlay.html").empty());
}

TEST(Embedded, PagesAndTheirPolicy) {
  const auto ctx = velto::app_context(velto::embedded_assets());
  auto main = shell::serve_asset(ctx.assets, ctx.config.csp, "/index");
  EXPECT_EQ(main.path, "/index.html");
  EXPECT_NE(main.body.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(main.body.find("<title>Velto</title>"), std::string::npos);
  // An unknown path is answered with the main page, not with an error.
  EXPECT_EQ(shell::serve_asset(ctx.assets, ctx.config.csp, "/assets/nope.js").path, "/index.html");
  auto overlay = shell::serve_asset(ctx.assets, ctx.config.csp, "/overlay.html");
  EXPECT_NE(overlay.body.find("<title>Velto \u2014 select area</title>"), std::string::npos);
  // The policy is expected to be the first header, so adding another header in front of it breaks
  // the checks below.
  const auto& policy = main.headers.at(0).second;
  for (auto d : ctx.assets.script_digests) EXPECT_NE(policy.find(d), std::string::npos);
  // The configured text must come through unchanged only up to style-src; where the digests are
  // placed after that is left open.
  EXPECT_TRUE(policy.starts_with(ctx.config.csp.substr(0, ctx.config.csp.find("style-src"))));
}

}  // namespace
