/*
 * Passes the command line to velto::run, whose result becomes the exit status.
 */
#include "app/start.hpp"

int main(int argc, char** argv) { return velto::run(argc, argv); }
