// Test fixtures made at run time: key pairs and signatures by the minisign tool, archives by tar.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "updater/minisign.hpp"

namespace testfx {

namespace fs = std::filesystem;

inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << cmd;
  return out;
}

inline std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}

inline std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

inline std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "velto-test-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A key pair in `dir` (name.pub, name.key) and the Base64 of its public-key file.
inline std::string make_key(const fs::path& dir, const std::string& name) {
  run("minisign -G -W -f -p " + (dir / (name + ".pub")).string() + " -s " + (dir / (name + ".key")).string() +
      " >/dev/null 2>&1");
  return b64(read(dir / (name + ".pub")));
}

// Signs `file`; returns the Base64 of the signature file. `comment` empty = the tool's default comment.
inline std::string sign(const fs::path& dir, const std::string& key, const fs::path& file,
                        const std::string& comment, bool legacy = false) {
  const auto sig = file.string() + ".minisig";
  std::string cmd = "minisign -S -s " + (dir / (key + ".key")).string() + " -m " + file.string() + " -x " + sig;
  if (legacy) cmd += " -l";
  if (!comment.empty()) cmd += " -t '" + comment + "'";
  run(cmd + " >/dev/null 2>&1");
  return b64(read(sig));
}

// A bundle folder `top` with an executable script printing its version, pid and arguments, as a .tar.gz.
inline fs::path make_bundle_archive(const fs::path& dir, const std::string& top, const std::string& version,
                                    bool marker = true) {
  const auto root = dir / ("src-" + version);
  fs::create_directories(root / top);
  write(root / top / "velto", "#!/bin/sh\necho \"" + version + " $$ $*\"\n");
  fs::permissions(root / top / "velto", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  if (marker) write(root / top / ".velto-bundle", "");
  const auto archive = dir / (version + ".tar.gz");
  run("tar -czf " + archive.string() + " -C " + root.string() + " " + top);
  return archive;
}

}  // namespace testfx
