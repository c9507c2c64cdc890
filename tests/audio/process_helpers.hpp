// Shell commands and thread listing for the PulseAudio tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audio_test {

// Runs a shell command of the test and returns what it printed.
inline std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Acts on the test's sound server through scripts/with-services.sh ("stop", "start", "pid"); what it
// printed, without the last newline.
inline std::string sound_server(const std::string& what) {
  const char* ctl = std::getenv("VELTO_TEST_SOUND_SERVER");
  if (!ctl) return {};
  std::string out = run(std::string("'") + ctl + "' " + what);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The names of this process's threads that the capture code started.
inline std::vector<std::string> velto_threads() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with("velto-")) names.push_back(name);
  }
  return names;
}

}  // namespace audio_test
