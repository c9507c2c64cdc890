/*
 * Replaces an installed bundle directory with one unpacked from an archive held in memory.
 * install_bundle unpacks into a temporary directory next to the bundle, checks the result, and
 * then exchanges the two trees in one step, so a failure before that leaves the old bundle
 * untouched. unpack_archive combines its own checks on names and links with libarchive's
 * extraction flags, and it may leave partial output when it throws; the caller's cleanup removes
 * it. restart_in_place then lets the process continue as the new program.
 */
#include "updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace updater {

namespace fs = std::filesystem;

// Resolves the executable through /proc, so the answer does not depend on the working directory or
// argv[0]. The marker file beside it separates an installed bundle from a build tree.
fs::path running_bundle() {
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw InstallError("the program's own location is unknown");
  const auto dir = exe.parent_path();
  if (!fs::exists(dir / kBundleMarker))
    throw InstallError("this is a development build of Velto, which updates itself only when installed");
  return dir;
}

namespace {

// A relative entry name that stays inside the destination: no absolute path, no "..", not empty.
bool safe_relative(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  // Whole components are compared, so "a..b" passes while "a/../b" is refused although it would
  // end up inside.
  for (const auto& part : fs::path(name))
    if (part == "..") return false;
  return true;
}

// A symbolic link's target, taken from the link's own directory, must stay inside the destination.
bool safe_link_target(const std::string& entry, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  int depth = 0;
  fs::path dir = fs::path(entry).parent_path();
  for (const auto& part : dir)
    if (part != "." && !part.empty()) ++depth;
  for (const auto& part : fs::path(target)) {
    if (part == "..") {
      // Checked at every step, so a target that leaves the destination and comes back in is
      // refused as well.
      if (--depth < 0) return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return true;
}

}  // namespace

void unpack_archive(const std::vector<unsigned char>& archive, const fs::path& given_dest) {
  // Entries are written under the resolved destination, whose own path then holds no link for the
  // symlink guard to trip on.
  std::error_code ec;
  const auto dest = fs::canonical(given_dest, ec);
  if (ec) throw InstallError("no room to unpack the update: " + ec.message());
  std::unique_ptr<struct archive, decltype(&archive_read_free)> in(archive_read_new(), archive_read_free);
  std::unique_ptr<struct archive, decltype(&archive_write_free)> out(archive_write_disk_new(), archive_write_free);
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(in.get(), archive.data(), archive.size()) != ARCHIVE_OK)
    throw InstallError(std::string("the archive cannot be read: ") + archive_error_string(in.get()));

  archive_entry* entry = nullptr;
  int rc;
  // Only ARCHIVE_OK continues the loop, so a mere warning from the reader ends it too and is
  // reported as damage below.
  while ((rc = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    // A copy, since the entry's path is replaced further down and the messages still need the
    // archive's own name.
    const std::string name = raw ? raw : "";
    if (!safe_relative(name)) throw InstallError("the archive holds an unsafe name: " + name);
    const auto type = archive_entry_filetype(entry);
    // Lets through regular files, directories and symbolic links; devices, FIFOs and sockets are
    // refused.
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
      throw InstallError("the archive holds a special file: " + name);
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !safe_link_target(name, target)) throw InstallError("the archive holds a link that leaves it: " + name);
    }
    if (const char* hard = archive_entry_hardlink(entry)) {
      if (!safe_relative(hard)) throw InstallError("the archive holds a hard link that leaves it: " + name);
      // A hard link names another entry relative to the archive's root, not to the link's
      // directory, so it gets the same destination prefix as the path itself. Without it the name
      // would be looked up from the working directory.
      archive_entry_set_hardlink(entry, (dest / hard).c_str());
    }
    archive_entry_set_pathname(entry, (dest / name).c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      throw InstallError(std::string("the archive cannot be unpacked: ") + archive_error_string(out.get()));
    const void* buf;
    size_t size;
    la_int64_t offset;
    while ((rc = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(out.get(), buf, size, offset) != ARCHIVE_OK)
        throw InstallError(std::string("the archive cannot be unpacked: ") + archive_error_string(out.get()));
    }
    if (rc != ARCHIVE_EOF)
      throw InstallError(std::string("the archive is damaged: ") + archive_error_string(in.get()));
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      throw InstallError(std::string("the archive cannot be unpacked: ") + archive_error_string(out.get()));
  }
  if (rc != ARCHIVE_EOF) throw InstallError(std::string("the archive is damaged: ") + archive_error_string(in.get()));
  // libarchive applies some directory times and permissions only on closing, so this result has to
  // be checked as well.
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    throw InstallError(std::string("the archive cannot be unpacked: ") + archive_error_string(out.get()));
}

namespace {

// RENAME_EXCHANGE swaps both names atomically, so there is no moment without a bundle at the path.
// Both directories must exist and lie on the same file system.
void exchange_dirs(const fs::path& a, const fs::path& b) {
  if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    throw InstallError(std::string("the new version could not be moved into place: ") + std::strerror(errno));
}

}  // namespace

void install_bundle(const std::vector<unsigned char>& archive, const fs::path& bundle, const std::string& executable,
                    const InstallSeams& seams) {
  // The temporary directory goes beside the bundle because the exchange cannot cross file systems.
  const auto parent = bundle.parent_path();
  std::string pattern = (parent / ".velto-update-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, hence the mutable string.
  if (!mkdtemp(pattern.data())) throw InstallError(std::string("no room to unpack the update: ") + std::strerror(errno));
  const fs::path temp = pattern;
  // Removes the temporary directory on every way out, by return or exception. Removal errors are
  // ignored, since a destructor must not throw and a finished swap should not count as failed.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{temp};

  unpack_archive(archive, temp);
  std::vector<fs::path> top;
  for (const auto& e : fs::directory_iterator(temp)) top.push_back(e.path());
  // symlink_status does not follow links, so a link to a directory is not accepted as the
  // top-level folder.
  if (top.size() != 1 || !fs::is_directory(fs::symlink_status(top[0])))
    throw InstallError("the archive must hold exactly one top-level folder");
  const auto fresh = top[0];
  // The program must be a regular file itself, not a link to one, and executable for the current
  // user.
  if (!fs::is_regular_file(fs::symlink_status(fresh / executable)) || access((fresh / executable).c_str(), X_OK) != 0)
    throw InstallError("the archive has no program in it");
  // Without its marker the new bundle would be refused by running_bundle at the next update.
  if (!fs::exists(fs::symlink_status(fresh / kBundleMarker)))
    throw InstallError("the archive is not an installed bundle");

  (seams.exchange ? seams.exchange : exchange_dirs)(fresh, bundle);
  // The old tree now sits inside the temporary directory, which the cleanup removes.
}

void restart_in_place(const fs::path& exe, char** argv) {
  // The signal mask survives execv, so signals blocked here would stay blocked in the new program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nothing of this process (sockets, the single-instance lock) may be inherited by the new one.
  const long max = sysconf(_SC_OPEN_MAX);
  // Starts at 3 to keep standard input, output and error. When the system gives no limit, 1024 is
  // used.
  for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
    int flags = fcntl(fd, F_GETFD);
    // Marking instead of closing means the descriptors vanish only if execv succeeds; after a
    // failure the caller still has them open.
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  execv(exe.c_str(), argv);
}

}  // namespace updater
