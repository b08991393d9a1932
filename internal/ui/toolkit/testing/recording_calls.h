#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/ui/toolkit/window/window_calls.h"

namespace qb::toolkit::testing {

// The window's platform calls, recorded by name with the thread each ran on,
// over a window state the test sets.
class RecordingCalls final : public WindowCalls {
 public:
  struct Call {
    std::string name;  // "Restore", "LeaveFullScreen", "Show", "Raise" or "Flash"
    std::thread::id thread;
  };

  void SetFlags(WindowFlags flags);
  // Flash fails with `message`, as a driver without it does.
  void RefuseFlash(std::string message);

  std::vector<Call> Calls() const;
  std::vector<std::string> Names() const;

  WindowFlags Flags() override;
  void Restore() override;
  Status LeaveFullScreen() override;
  void Show() override;
  void Raise() override;
  Status Flash() override;

 private:
  void Add(const char* name);

  mutable std::mutex mu_;
  WindowFlags flags_;         // guarded by mu_
  std::string flashRefusal_;  // guarded by mu_; empty: Flash succeeds
  std::vector<Call> calls_;   // guarded by mu_
};

}  // namespace qb::toolkit::testing
