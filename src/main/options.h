// The command line of qvmakerc.
#pragma once

namespace qv {

enum class RunMode {
  Build,    // build the database
  Check,    // --check: the same steps without writing a database
  Done,     // --help or --version answered; nothing is built
  Refused,  // an unrecognized option; nothing is built, the run fails
};

// Applies the options and says what the run does. --check is recognized
// only as the whole argument (in any letter case), after every other option
// name has been looked for, so the substring matching of the other names
// never takes it and it never takes them. --encoding= is recognized only at
// the start of an argument, before the other names are looked for, for the
// same reason.
[[nodiscard]] RunMode parseOptions(int argc, char** argv);

// The value of a text option (everything after the first "=") copied into a
// setting of the given width; empty values and values that do not fit are
// fatal-error reports.
void optionText(const char* argument, char* setting, unsigned width, const char* optionName);

// The value of a numeric option; see the rules in options.cpp.
int optionNumber(const char* argument);

void printUsage();
void printBanner();

}  // namespace qv
