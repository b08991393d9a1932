#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/clock/task_runner.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/ui/panels/settings/staging.h"

namespace qb::settings {

// The screen's writes to the configuration file. Each is one task on one
// serial runner, so that the file takes the changes in the order staff made
// them and no write blocks the frame. Any thread may ask; the runner
// outlives every write handed to it; the writes hold this object.
class SettingWrites : public std::enable_shared_from_this<SettingWrites> {
 public:
  SettingWrites(std::shared_ptr<config::WritableProvider> cfg, clock::TaskRunner& serial,
                std::shared_ptr<Staging> staging, logging::Logger logger);

  using Work = std::function<Status(config::WritableProvider&)>;
  using Done = std::function<void(const Status&)>;
  // Runs `work` on the serial runner and hands its outcome to `done` there;
  // a runner that refuses the task hands the refusal to `done` at once.
  void Run(Work work, Done done);

  // Sets the key to the value. A failure is logged at error level as
  // `failure` with the error, and shown: "Couldn't save <label>: <error>";
  // the first save after one is shown too ("Saved <label>"), so that the
  // error does not stay as if it still held.
  void Set(std::string key, config::Value value, std::string label, std::string failure);
  // The failure of a write of the row `label`, logged and shown as Set does.
  void Failed(const Error& error, const std::string& label, const std::string& failure);
  // The success of a write of the row `label`, shown as Set does.
  void Saved(const std::string& label);

 private:
  std::shared_ptr<config::WritableProvider> cfg_;
  clock::TaskRunner& serial_;
  std::shared_ptr<Staging> staging_;
  logging::Logger logger_;
  std::atomic<bool> failureShown_{false};  // a failure is shown that no save has followed
};

}  // namespace qb::settings
