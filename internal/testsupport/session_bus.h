#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>

#include "internal/process/runner.h"
#include "internal/testsupport/testsupport.h"

namespace qb::testsupport {

// A private session bus for a test program, started with dbus-daemon; the
// environment names it before anything connects, so that nothing reaches
// the user's. Without dbus-daemon every test of the program fails.
class SessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    auto started = process::Run(Context::Background(),
                                {.program = "dbus-daemon",
                                 .args = {"--session", "--fork", "--print-address=1", "--print-pid=1",
                                          "--address=unix:path=" + (dir_.path() / "bus").string()}});
    ASSERT_TRUE(started && started->exit_code == 0) << (started ? started->combined : started.error().Message());
    std::istringstream lines(started->combined);
    ASSERT_TRUE(std::getline(lines, address_) && lines >> pid_) << started->combined;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  static const std::string& Address() { return address_; }

 private:
  TempDir dir_;
  static inline std::string address_;
  pid_t pid_ = 0;
};

}  // namespace qb::testsupport
