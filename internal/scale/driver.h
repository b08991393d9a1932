#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/scale/config.h"
#include "internal/scale/reading.h"
#include "internal/scale/reading_queue.h"

namespace qb::scale {

// What a read gives. The reading is valid when there is no error, and when
// the error is ErrNotStable: it may be shown then, but not charged.
struct ReadResult {
  WeightReading reading;
  std::optional<Error> error;

  // A reading that may be shown: none, or an unsettled one.
  bool HasReading() const { return !error || error->Is(ErrNotStable); }
};

// How a driver's scale has been answering: the failure of the last exchange
// that reached it (none once a reading has come since), and when the last
// reading came.
struct DriverHealth {
  std::optional<Error> LastError;
  std::optional<clock::SystemTime> LastReading;
};

// One kind of weighing scale, turned into readings. Safe to use from any
// number of tasks at once, also while it is being closed (calls then fail).
class Driver {
 public:
  virtual ~Driver() = default;

  virtual Status Close() = 0;
  // The current weight.
  virtual ReadResult Read(const Context& ctx) = 0;
  // Fills `readings` without ever waiting on it until the stream ends; the
  // error it ended with (the context's when it was cancelled).
  virtual Error Stream(const Context& ctx, ReadingQueue& readings) = 0;
  virtual Status Tare() = 0;
  virtual Status Zero() = 0;
  // Nothing for a driver whose scale cannot fail.
  virtual DriverHealth Health() const { return {}; }
};

// Builds the driver for a configuration.
using Constructor = std::function<Result<std::shared_ptr<Driver>>(const Config& scale)>;

}  // namespace qb::scale
