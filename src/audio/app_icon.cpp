/*
 * Turns a process id into a picture through a chain of lookups: /proc names the executable, the
 * installed desktop entries are searched for one that launches it, the entry's icon is resolved to
 * a file, and that file is decoded and encoded again as PNG in Base64. A step that finds nothing
 * returns an empty optional, so app_icon stops at the first gap and gives no reason. Nothing is
 * cached between calls: the entries and directories are read afresh. GLib results are freed by
 * hand or held in a GRef, so each early return has to leave nothing owned behind.
 */
#include "audio/app_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "audio/conditioning.hpp"
#include "audio/system_audio.hpp"

namespace audio {

namespace {

namespace fs = std::filesystem;

// Icon files are read through gdk-pixbuf's loaders: keep what they are given small.
constexpr std::uintmax_t kMaxIconBytes = 4u << 20;
// A file under the byte cap can still unpack into a huge picture, so its sides are bounded too,
// before the pixels are decoded.
constexpr int kMaxIconSide = 4096;

// Lets unique_ptr hold a GLib object: a GRef takes over a reference the caller already owns and
// adds none.
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// The desktop entry whose program is this binary: the same file first, then the same file name, then
// an entry named after the binary.
GRef<GAppInfo> desktop_entry(const Executable& bin) {
  // The caller owns both this list and a reference to each element; the three candidates below
  // only borrow from it.
  GList* all = g_app_info_get_all();
  GAppInfo* by_path = nullptr;
  GAppInfo* by_name = nullptr;
  GAppInfo* by_id = nullptr;
  const std::string id = bin.name + ".desktop";
  for (GList* l = all; l; l = l->next) {
    auto* info = static_cast<GAppInfo*>(l->data);
    if (!G_IS_DESKTOP_APP_INFO(info)) continue;
    if (const char* exec = g_app_info_get_executable(info); exec && *exec) {
      const fs::path p(exec);
      // The /proc target already has its symlinks resolved, so the entry's path is resolved before
      // comparing: /usr/bin/foo linking to /opt/foo/foo matches a process running the latter. A
      // bare command name is left to the file name test.
      if (!by_path && !bin.path.empty() && p.is_absolute()) {
        std::error_code ec;
        const auto canon = fs::canonical(p, ec);
        if (!ec && canon == fs::path(bin.path)) by_path = info;
      }
      if (!by_name && p.filename() == bin.name) by_name = info;
    }
    if (!by_id) {
      if (const char* app_id = g_app_info_get_id(info); app_id && g_ascii_strcasecmp(app_id, id.c_str()) == 0)
        by_id = info;
    }
  }
  // Chosen only after the full scan, because a later entry may match by path when an earlier one
  // matched just by name.
  GAppInfo* chosen = by_path ? by_path : by_name ? by_name : by_id;
  // Takes a reference of its own before the list drops the ones it holds; without it the returned
  // pointer would dangle.
  if (chosen) g_object_ref(chosen);
  g_list_free_full(all, g_object_unref);
  return GRef<GAppInfo>(chosen);
}

// Lists the icon roots with the user's own first. The order matters when two roots offer an
// equally good size, since themed_icon_file keeps the first it meets.
std::vector<fs::path> icon_bases() {
  std::vector<fs::path> out;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && *data_home)
    out.emplace_back(fs::path(data_home) / "icons");
  else if (home && *home)
    out.emplace_back(fs::path(home) / ".local/share/icons");
  if (home && *home) out.emplace_back(fs::path(home) / ".icons");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // Empty pieces are skipped: "/a::/b" gives /a/icons and /b/icons. The last piece has no colon,
  // so its end is clamped to the length, and start then moves past the length and ends the loop.
  while (start <= list.size()) {
    const auto end = std::min(list.find(':', start), list.size());
    if (end > start) out.emplace_back(fs::path(list.substr(start, end - start)) / "icons");
    start = end + 1;
  }
  return out;
}

// The size a theme directory holds ("48x48", "48x48@2", "scalable"), or none.
std::optional<int> dir_size(const std::string& name) {
  if (name == "scalable") return INT_MAX;
  const auto x = name.find('x');
  if (x == std::string::npos || x == 0) return std::nullopt;
  int size = 0;
  for (std::size_t i = 0; i < x; ++i) {
    // The bound is tested before each multiplication, so size can't exceed 1000009 and still fits
    // an int after a scale of 9.
    if (name[i] < '0' || name[i] > '9' || size > 100000) return std::nullopt;
    size = size * 10 + (name[i] - '0');
  }
  // "48x48@2" counts as 96 pixels. A suffix that isn't a number from 2 to 9 leaves the size as it
  // was.
  if (const auto at = name.find('@'); at != std::string::npos) {
    const int scale = std::atoi(name.c_str() + at + 1);
    if (scale > 1 && scale < 10) size *= scale;
  }
  return size;
}

// The file of a themed icon in the hicolor theme: the smallest size of at least kAppIconSize, or else
// the largest; then the unthemed pixmaps.
std::optional<fs::path> themed_icon_file(const std::string& icon) {
  static constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};
  std::optional<fs::path> best;
  long best_rank = LONG_MAX;
  std::error_code ec;
  for (const auto& base : icon_bases()) {
    const fs::path theme = base / "hicolor";
    // A missing or unreadable directory just ends its own loop, and the search goes on with the
    // next one.
    for (fs::directory_iterator sizes(theme, ec), end; !ec && sizes != end; sizes.increment(ec)) {
      const auto size = dir_size(sizes->path().filename().string());
      if (!size) continue;
      for (fs::directory_iterator cats(sizes->path(), ec), cend; !ec && cats != cend; cats.increment(ec)) {
        for (const char* ext : kExtensions) {
          const fs::path f = cats->path() / (icon + ext);
          if (!fs::is_regular_file(f, ec)) continue;
          // Sizes at or above the wanted one rank first, nearest first; smaller ones after, largest first.
          const long rank =
              *size >= kAppIconSize ? static_cast<long>(*size) - kAppIconSize : 1000000L + (kAppIconSize - *size);
          // With a wanted size of 64, 128 ranks 64, 48 ranks 1000016 and 32 ranks 1000032, so 128
          // wins. The strict comparison keeps the earlier root and extension on a tie.
          if (rank < best_rank) {
            best_rank = rank;
            best = f;
          }
        }
      }
      ec.clear();
    }
    ec.clear();
  }
  if (best) return best;
  // Pixmaps carry no size, so the first extension that exists is taken.
  for (const char* ext : kExtensions) {
    const fs::path f = fs::path("/usr/share/pixmaps") / (icon + ext);
    if (fs::is_regular_file(f, ec)) return f;
  }
  return std::nullopt;
}

// Resolves an icon to a path without promising that the file exists; png_data_url finds that out
// when it asks for the size.
std::optional<fs::path> icon_file(GIcon* icon) {
  if (!icon) return std::nullopt;
  if (G_IS_FILE_ICON(icon)) {
    GFile* file = g_file_icon_get_file(G_FILE_ICON(icon));
    char* path = file ? g_file_get_path(file) : nullptr;
    if (!path) return std::nullopt;
    fs::path p(path);
    g_free(path);
    return p;
  }
  if (G_IS_THEMED_ICON(icon)) {
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    // The names are tried in order of preference, so a small icon under the first name beats a
    // larger one under the second. Relative names with a slash are skipped, as they would reach
    // outside the directory being searched.
    for (; names && *names; ++names) {
      const fs::path name(*names);
      if (name.is_absolute()) return name;
      if (name.string().find('/') != std::string::npos) continue;
      if (auto f = themed_icon_file(*names)) return f;
    }
  }
  return std::nullopt;
}

std::optional<std::string> png_data_url(const fs::path& file) {
  std::error_code ec;
  const auto bytes = fs::file_size(file, ec);
  if (ec || bytes == 0 || bytes > kMaxIconBytes) return std::nullopt;
  int w = 0, h = 0;
  // Reads the dimensions without decoding the whole picture, so an oversized one is turned away
  // cheaply.
  if (!gdk_pixbuf_get_file_info(file.c_str(), &w, &h) || w <= 0 || h <= 0 || w > kMaxIconSide || h > kMaxIconSide)
    return std::nullopt;
  GError* err = nullptr;
  // Scaling keeps the proportions, so 256x128 becomes 64x32. A picture that already fits is loaded
  // as it is, never enlarged.
  GdkPixbuf* raw = w > kAppIconSize || h > kAppIconSize
                       ? gdk_pixbuf_new_from_file_at_scale(file.c_str(), kAppIconSize, kAppIconSize, TRUE, &err)
                       : gdk_pixbuf_new_from_file(file.c_str(), &err);
  if (err) g_error_free(err);
  if (!raw) return std::nullopt;
  GRef<GdkPixbuf> pixbuf(raw);
  gchar* png = nullptr;
  gsize len = 0;
  // GLib expects an error pointer to be null on entry, and the previous error may just have been
  // freed.
  err = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &len, "png", &err, nullptr);
  if (err) g_error_free(err);
  if (!saved || !png || len == 0) {
    g_free(png);
    return std::nullopt;
  }
  std::string url = "data:image/png;base64," + base64_encode(reinterpret_cast<const uint8_t*>(png), len);
  g_free(png);
  return url;
}

}  // namespace

std::optional<Executable> process_executable(uint64_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream stat(dir + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return std::nullopt;
  // The command name sits in parentheses and may itself contain spaces or parentheses, so the last
  // one is sought: in "42 (a) b) S 1" the state is the S two places after it. Z is a zombie, X a
  // dead process.
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X')
    return std::nullopt;
  Executable b;
  char buf[PATH_MAX];
  const ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf);
  // readlink adds no terminator and cuts long targets silently, so a completely filled buffer is
  // treated as a failure.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    b.path.assign(buf, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    // Linux adds this suffix once the running file has been unlinked, for example by a package
    // upgrade; removing it lets the path match a desktop entry again.
    if (b.path.ends_with(kDeleted)) b.path.resize(b.path.size() - kDeleted.size());
    b.name = fs::path(b.path).filename().string();
  } else {
    // The path stays empty here, so desktop_entry can match by name alone. Linux cuts this name to
    // 15 characters, so a longer program name may find no entry.
    std::ifstream comm(dir + "/comm");
    if (!comm || !std::getline(comm, b.name)) return std::nullopt;
  }
  if (b.name.empty()) return std::nullopt;
  return b;
}

std::optional<std::string> app_icon(uint64_t pid, const std::string& exe) {
  if (pid == 0 || pid >= (uint64_t{1} << 31)) return std::nullopt;
  // Paths, strings and streams can throw, for instance when memory runs out; callers are promised
  // an empty result instead.
  try {
    const auto bin = process_executable(pid);
    if (!bin || (!exe.empty() && !same_binary(bin->name, exe))) return std::nullopt;
    auto entry = desktop_entry(*bin);
    if (!entry) return std::nullopt;
    // The icon belongs to the entry, so entry has to outlive this call.
    const auto file = icon_file(g_app_info_get_icon(entry.get()));
    if (!file) return std::nullopt;
    return png_data_url(*file);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace audio
