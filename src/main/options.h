// The command line of qvmakerc.
#pragma once

namespace qv {

// Applies the options. Returns true when a build is to run, false when the
// run ends without building (--help, --version, an unrecognized option).
[[nodiscard]] bool parseOptions(int argc, char** argv);

// The value of a text option (everything after the first "=") copied into a
// setting of the given width; empty values and values that do not fit are
// fatal-error reports.
void optionText(const char* argument, char* setting, unsigned width, const char* optionName);

// The value of a numeric option; see the rules in options.cpp.
int optionNumber(const char* argument);

void printUsage();
void printBanner();

}  // namespace qv
