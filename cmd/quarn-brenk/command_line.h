#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qb::cli {

struct Options {
  bool version = false;
  bool paths = false;
  bool stop_running = false;
  bool headless = false;
  bool debug = false;
  bool no_persist_auth = false;
};

enum class Outcome {
  kRun,   // options parsed
  kHelp,  // -help or -h: usage printed, exit 0
  kBad,   // unknown flag or bad value: message and usage printed, exit 2
};

struct Parsed {
  Options options;
  Outcome outcome = Outcome::kRun;
  std::string diagnostics;  // what goes to standard error (message, usage)
};

// Parses single-dash boolean flags ("-name", "--name", "-name=false") up to
// the first argument that is not a flag or a "--", the way the standard
// flag parsers of our tooling do.
Parsed ParseCommandLine(std::string_view program, std::span<const std::string> args);

// "Usage of <program>:" and one entry per flag in name order.
std::string Usage(std::string_view program);

}  // namespace qb::cli
