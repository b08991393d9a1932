#include <cstdio>
#include <string>
#include <vector>

#include "cmd/quarn-brenk/build_info.h"
#include "cmd/quarn-brenk/command_line.h"
#include "internal/config/load.h"
#include "internal/platform/appid/appid.h"

namespace {

int Run0(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  qb::cli::Parsed parsed = qb::cli::ParseCommandLine(argc > 0 ? argv[0] : "quarn-brenk", args);
  if (parsed.outcome != qb::cli::Outcome::kRun) {
    std::fputs(parsed.diagnostics.c_str(), stderr);
    return parsed.outcome == qb::cli::Outcome::kHelp ? 0 : 2;
  }
  const qb::cli::Options& options = parsed.options;
  if (options.version) {
    std::printf("quarn-brenk %s (commit: %s, built: %s)\n", qb::build::kVersion, qb::build::kCommit,
                qb::build::kBuildDate);
    return 0;
  }
  if (options.paths) {
    std::printf("profile=%s\n", qb::appid::Profile().c_str());
    std::printf("config_file=%s\n", qb::config::ConfigPath().c_str());
    std::printf("data_dir=%s\n", qb::appid::DataDir().c_str());
    return 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run0(argc, argv); }
