#pragma once

namespace velto {

// Starts the program and runs its event loop; returns the process exit code.
int run(int argc, char** argv);

}  // namespace velto
