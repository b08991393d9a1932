#pragma once

#include <memory>

#include "internal/base/error.h"
#include "internal/process/runner.h"

namespace qb::platform {

// How the desktop services start their commands; tests substitute a recorder.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the command and returns at once.
  [[nodiscard]] virtual Status Start(const process::Command& command) = 0;
  // Runs the command to its end; Output::combined holds standard output only.
  [[nodiscard]] virtual Result<process::Output> Run(const process::Command& command) = 0;
};

// Starts real processes.
std::shared_ptr<Launcher> NewProcessLauncher();

}  // namespace qb::platform
