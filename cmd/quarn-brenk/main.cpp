/*
 * Passes the command line to Run0 and returns its exit code.
 */
#include "cmd/quarn-brenk/startup.h"

int main(int argc, char** argv) { return qb::cli::Run0(argc, argv); }
