#pragma once

// For tests against a real CUPS scheduler: the one CUPS_SERVER names
// (tools/test.sh starts a private one with tools/cups-sandbox.sh).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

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

}  // namespace qb::print::testing
