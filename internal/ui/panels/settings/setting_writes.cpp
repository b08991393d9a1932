/*
 * Queues configuration writes on a serial runner and reports how they went. Set builds on Run and
 * sends the outcome to Saved or Failed, which share failureShown_: a success is shown only when it
 * follows a shown failure.
 */
#include "internal/ui/panels/settings/setting_writes.h"

#include <utility>

#include "internal/modules/telemetry/safe_go.h"

namespace qb::settings {

SettingWrites::SettingWrites(std::shared_ptr<config::WritableProvider> cfg, clock::TaskRunner& serial,
                             std::shared_ptr<Staging> staging, logging::Logger logger)
    : cfg_(std::move(cfg)), serial_(serial), staging_(std::move(staging)), logger_(std::move(logger)) {}

void SettingWrites::Run(Work work, Done done) {
  // done is copied, not moved, because the refusal branch below still calls it.
  auto task = [cfg = cfg_, work, done] { done(work(*cfg)); };
  if (auto started = telemetry::SafeGo(serial_, logger_, "settings.write", std::move(task)); !started) {
    done(Fail(started.error()));
  }
}

void SettingWrites::Set(std::string key, config::Value value, std::string label, std::string failure) {
  // The outcome may arrive after the caller is gone; self keeps this object alive until then, so
  // it must be owned by a shared_ptr.
  Run([key = std::move(key), value = std::move(value)](config::WritableProvider& cfg) { return cfg.Set(key, value); },
      [self = shared_from_this(), label = std::move(label), failure = std::move(failure)](const Status& written) {
        if (written) {
          self->Saved(label);
        } else {
          self->Failed(written.error(), label, failure);
        }
      });
}

void SettingWrites::Failed(const Error& error, const std::string& label, const std::string& failure) {
  logger_.Error(failure, {{"error", error}});
  failureShown_ = true;
  staging_->Status("Couldn't save " + label + ": " + error.Message(), true);
}

void SettingWrites::Saved(const std::string& label) {
  // exchange reads and clears the flag in one step, so a failure is followed by at most one
  // "Saved" line.
  if (failureShown_.exchange(false)) staging_->Status("Saved " + label, false);
}

}  // namespace qb::settings
