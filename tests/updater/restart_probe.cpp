// restart_probe ARCHIVE BUNDLE [ARGS…]: installs ARCHIVE over BUNDLE and restarts as BUNDLE/velto with the
// same arguments, as the program does after an update. Prints "probe <pid>" first.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "updater/install.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::printf("probe %d\n", int(getpid()));
  std::fflush(stdout);
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    updater::install_bundle(archive, argv[2], "velto");
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
  updater::restart_in_place(std::filesystem::path(argv[2]) / "velto", argv);
  std::printf("restart failed\n");
  return 1;
}
