// qvdump: looks inside a dictionary database.
#include "qvdump.h"

int main(int argc, char** argv) { return qv::dump::run(argc, argv); }
