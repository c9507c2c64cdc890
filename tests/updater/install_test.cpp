/*
 * Real archives are built in a temporary folder and handed as bytes to the unpack and install
 * calls, and the outcome is read back from disk. The install tests first lay down an old bundle,
 * then check the program's content together with the folder listing, so a leftover entry fails
 * them just as a wrong version does. The restart test runs a separate probe program, because a
 * restart replaces the process that asks for it.
 */
#include "updater/install.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

using namespace testfx;

namespace {

std::vector<unsigned char> file_bytes(const fs::path& p) { return bytes(read(p)); }

// Hostile archives made with Python's tarfile, which writes exactly the entries asked for.
fs::path hostile(const fs::path& dir, const std::string& name, const std::string& body) {
  // The body is Python that calls add; extra keywords are set as attributes of the tar entry, such
  // as type or linkname. Only regular files carry data, so links and devices get size 0. The name
  // must be unique within the folder, as it names both script and archive.
  const auto script = dir / (name + ".py");
  write(script, "import tarfile, io, sys\nt = tarfile.open(sys.argv[1], 'w:gz')\n"
                "def add(name, data=b'x', **kw):\n"
                "    i = tarfile.TarInfo(name); i.size = len(data) if kw.get('type', tarfile.REGTYPE) == tarfile.REGTYPE else 0\n"
                "    for k, v in kw.items(): setattr(i, k, v)\n"
                "    t.addfile(i, io.BytesIO(data) if i.size else None)\n" +
                    body + "\nt.close()\n");
  const auto out = dir / (name + ".tar.gz");
  run("python3 " + script.string() + " " + out.string());
  return out;
}

// Sorted because directory iteration has no fixed order. Dot files are listed too, so hidden
// leftovers show up.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(Install, ReplacesTheBundleAndLeavesNothingBehind) {
  TempDir d;
  const auto home = d.path / "home";
  fs::create_directories(home);
  const auto v1 = make_bundle_archive(d.path, "app", "0.1.66");
  updater::unpack_archive(file_bytes(v1), home);
  const auto bundle = home / "app";
  ASSERT_TRUE(fs::exists(bundle / "velto"));
  // The new archive's top folder has another name than the installed one; its content must still
  // land under app.
  const auto v2 = make_bundle_archive(d.path, "velto-0.1.67", "0.1.67");
  updater::install_bundle(file_bytes(v2), bundle, "velto");
  EXPECT_NE(read(bundle / "velto").find("0.1.67"), std::string::npos);
  EXPECT_EQ(listing(home), std::vector<std::string>{"app"});
}

TEST(Install, FailedSwapKeepsTheOldBundle) {
  TempDir d;
  const auto home = d.path / "home";
  fs::create_directories(home);
  updater::unpack_archive(file_bytes(make_bundle_archive(d.path, "app", "0.1.66")), home);
  // Replaces the swap step with one that throws, so the failure comes while the old bundle is in
  // place and the new one is at hand.
  updater::InstallSeams seams{[](const fs::path&, const fs::path&) { throw updater::InstallError("swap refused"); }};
  EXPECT_THROW(updater::install_bundle(file_bytes(make_bundle_archive(d.path, "app", "0.1.67")), home / "app", "velto",
                                       seams),
               updater::InstallError);
  EXPECT_NE(read(home / "app" / "velto").find("0.1.66"), std::string::npos);
  EXPECT_EQ(listing(home), std::vector<std::string>{"app"});
}

TEST(Install, RefusesArchivesThatAreNotABundle) {
  TempDir d;
  const auto home = d.path / "home";
  fs::create_directories(home / "app");
  write(home / "app" / "velto", "old");
  // The first archive lacks the .velto-bundle marker, the second has two top folders instead of
  // one.
  for (const auto& archive : {make_bundle_archive(d.path, "nomarker", "1", false),
                              hostile(d.path, "two", "add('a/velto'); add('b/velto')")}) {
    EXPECT_THROW(updater::install_bundle(file_bytes(archive), home / "app", "velto"), updater::InstallError);
    EXPECT_EQ(read(home / "app" / "velto"), "old");
    EXPECT_EQ(listing(home), std::vector<std::string>{"app"});
  }
}

TEST(Install, HostileArchivesWriteNothingOutside) {
  TempDir d;
  const auto outside = d.path / "outside";
  fs::create_directories(outside);
  struct Case {
    const char* name;
    std::string body;
  };
  // An absolute path to the file that no case may create; it is checked after each one.
  const auto victim = (outside / "evil").string();
  // The relative paths are counted to reach the outside folder. From dest-dotdot,
  // app/../../outside/evil climbs out of app and then out of the destination. The link target
  // ../../outside starts at app, so it ends in the same place, and the second entry then tries to
  // write through the link.
  for (const auto& c : std::initializer_list<Case>{
           {"dotdot", "add('app/../../outside/evil')"},
           {"absolute", "add('" + victim + "')"},
           {"symlink", "add('app/link', type=tarfile.SYMTYPE, linkname='" + outside.string() +
                           "')\nadd('app/link/evil')"},
           {"relsymlink", "add('app/link', type=tarfile.SYMTYPE, linkname='../../outside')\nadd('app/link/evil')"},
           {"hardlink", "add('app/passwd', type=tarfile.LNKTYPE, linkname='/etc/passwd')"},
           {"hardlink-up", "add('app/passwd', type=tarfile.LNKTYPE, linkname='../outside/evil')"},
           {"device", "add('app/null', type=tarfile.CHRTYPE, devmajor=1, devminor=3)"},
       }) {
    SCOPED_TRACE(c.name);
    // Each destination is a sibling of outside, which the relative paths above depend on.
    const auto dest = d.path / (std::string("dest-") + c.name);
    fs::create_directories(dest);
    EXPECT_THROW(updater::unpack_archive(file_bytes(hostile(d.path, c.name, c.body)), dest), updater::InstallError);
    EXPECT_FALSE(fs::exists(outside / "evil"));
  }
  EXPECT_TRUE(listing(outside).empty());
}

TEST(Install, DevelopmentBuildIsRefused) {
  // Caught by hand instead of with EXPECT_THROW, because the message is checked as well.
  try {
    updater::running_bundle();
    ADD_FAILURE() << "a test binary is not an installed bundle";
  } catch (const updater::InstallError& e) {
    EXPECT_NE(std::string(e.what()).find("development build"), std::string::npos);
  }
}

TEST(Install, RestartsAsTheNewVersionInTheSameProcess) {
  TempDir d;
  const auto home = d.path / "home";
  fs::create_directories(home);
  updater::unpack_archive(file_bytes(make_bundle_archive(d.path, "app", "0.1.66")), home);
  const auto v2 = make_bundle_archive(d.path, "app", "0.1.67");
  const auto out = run(std::string(RESTART_PROBE) + " " + v2.string() + " " + (home / "app").string() + " --flag x");
  // "probe <pid>" from the probe, then "<version> <pid> <args>" from the restarted program.
  int probe_pid = 0, new_pid = 0;
  char version[32] = {};
  // The width 31 leaves room for the terminator in the 32-byte buffer. All three fields must be
  // read, or the output is shown.
  ASSERT_EQ(std::sscanf(out.c_str(), "probe %d\n%31s %d", &probe_pid, version, &new_pid), 3) << out;
  EXPECT_STREQ(version, "0.1.67");
  // The script prints its shell's own process id, so equal numbers show that the new version took
  // over the process instead of being started as a child.
  EXPECT_EQ(new_pid, probe_pid);
  // The restarted program must receive the probe's own arguments unchanged, in order.
  EXPECT_NE(out.find(v2.string() + " " + (home / "app").string() + " --flag x"), std::string::npos) << out;
}
