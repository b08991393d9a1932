#pragma once

#include <memory>

#include "internal/logging/logger.h"
#include "internal/modules/telemetry/event.h"

// The log handler that forwards error records to the crash reporter.
namespace qb::telemetry {

// Passes every record to the primary handler and reports each record at
// error level or above to the installed client. Stateless, so one instance
// serves every thread.
class SentryHandler : public logging::Handler {
 public:
  explicit SentryHandler(std::shared_ptr<logging::Handler> primary) : primary_(std::move(primary)) {}

  bool Enabled(logging::Level level) const override { return primary_->Enabled(level); }
  void Handle(const logging::Record& record) override;

  const std::shared_ptr<logging::Handler>& primary() const { return primary_; }

 private:
  std::shared_ptr<logging::Handler> primary_;
};

std::shared_ptr<logging::Handler> NewSentryHandler(std::shared_ptr<logging::Handler> primary);

// The report for an error record: level "error", the record's message and
// time, and a "log" context of its attributes in order (a later attribute
// replaces an earlier one of the same key), left out when there are none.
Event EventFromRecord(const logging::Record& record);

}  // namespace qb::telemetry
