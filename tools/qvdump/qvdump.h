// The inspector's command line: parses the arguments, runs one command and
// returns the exit code.
//
//   0  done
//   1  the database is unsound, the stream is corrupt or a lookup found nothing
//   2  bad usage, or a file that cannot be read or written
//
// Results go to standard output, messages to standard error, each beginning
// with "qvdump: ".
#pragma once

namespace qv::dump {

inline constexpr int kExitDone = 0;
inline constexpr int kExitUnsound = 1;
inline constexpr int kExitUsage = 2;

int run(int argc, char** argv);

}  // namespace qv::dump
