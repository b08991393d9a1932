#pragma once

// For tests against a real CUPS scheduler: the one CUPS_SERVER names
// (tools/test.sh starts a private one with tools/cups-sandbox.sh).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/process/runner.h"
#include "internal/testsupport/testsupport.h"

namespace qb::print::testing {

// A fixture member that readies the test for the scheduler. Without one the
// test fails rather than passes silently; QB_SKIP_CUPS=1 skips it instead.
class CUPSScheduler {
 public:
  // Call first in SetUp, which must return when this is false (the test is
  // skipped or has failed). Gives lp a private HOME, since it reads the
  // user's own lpoptions.
  bool Use() {
    Check();
    return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure();
  }
  // The scheduler's address, as CUPS_SERVER gives it.
  const std::string& Server() const { return server_; }

 private:
  static std::string EnvValue(const char* name) {
    const char* value = ::getenv(name);
    return value ? value : "";
  }
  void Check() {
    if (EnvValue("QB_SKIP_CUPS") == "1") GTEST_SKIP() << "QB_SKIP_CUPS=1: the CUPS scheduler tests are skipped";
    server_ = EnvValue("CUPS_SERVER");
    ASSERT_FALSE(server_.empty()) << "CUPS_SERVER is not set. Start a private scheduler with tools/cups-sandbox.sh "
                                     "(tools/test.sh does) or set QB_SKIP_CUPS=1 to skip these tests.";
    env_.Set("HOME", home_.path().string());
  }

  std::string server_;
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
};

// A CUPS command line tool run in the C locale; its exit code is -1 when it
// could not be started.
inline process::Output CUPSTool(const std::string& program, std::vector<std::string> args) {
  auto ran = process::Run(Context::Background(), {program, std::move(args), {"LC_ALL=C"}});
  if (!ran) return {.exit_code = -1, .combined = ran.error().Message()};
  return *ran;
}

// An administration tool (lpadmin, cupsdisable): from sbin, which other
// users' PATH often lacks.
inline std::string CUPSAdminTool(const std::string& name) {
  std::string path = "/usr/sbin/" + name;
  return ::access(path.c_str(), X_OK) == 0 ? path : name;
}

// A raw queue that prints to nowhere; whether lpadmin added it.
inline bool AddRawQueue(const std::string& queue) {
  return CUPSTool(CUPSAdminTool("lpadmin"), {"-p", queue, "-E", "-v", "file:///dev/null", "-m", "raw"}).Success();
}

inline void RemoveQueue(const std::string& queue) { CUPSTool(CUPSAdminTool("lpadmin"), {"-x", queue}); }

// The sizes of the queue's jobs that `which` names ("completed", "all"), as
// lpstat lists them ("<queue>-<n> <user> <bytes, in whole kilobytes> <date>").
inline std::vector<long> QueueJobSizes(const std::string& queue, const std::string& which = "completed") {
  std::istringstream listing(CUPSTool("lpstat", {"-W", which, "-o", queue}).combined);
  std::vector<long> sizes;
  std::string job, user;
  long bytes = 0;
  for (std::string line; std::getline(listing, line);) {
    std::istringstream fields(line);
    if (fields >> job >> user >> bytes && job.starts_with(queue + "-")) sizes.push_back(bytes);
  }
  return sizes;
}

}  // namespace qb::print::testing
