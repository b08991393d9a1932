/*
 * Implements the launcher by forwarding to the process functions. Run passes the background
 * context, so this class adds no deadline or cancellation to a command.
 */
#include "internal/platform/launcher.h"

#include "internal/base/context.h"

namespace qb::platform {
namespace {

class ProcessLauncher final : public Launcher {
 public:
  Status Start(const process::Command& command) override { return process::Start(command); }
  Result<process::Output> Run(const process::Command& command) override {
    return process::RunStdout(Context::Background(), command);
  }
};

}  // namespace

std::shared_ptr<Launcher> NewProcessLauncher() { return std::make_shared<ProcessLauncher>(); }

}  // namespace qb::platform
