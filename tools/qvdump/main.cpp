// qvdump: looks inside a dictionary database.
#include <cstdio>
#include <new>

#include "qvdump.h"

int main(int argc, char** argv) {
  // Memory that runs out anyway (a limit set below what a database needs)
  // is a message and exit code 2, never an abort.
  try {
    return qv::dump::run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("qvdump: not enough memory\n", stderr);
    return qv::dump::kExitUsage;
  }
}
