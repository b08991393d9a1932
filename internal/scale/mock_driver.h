#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include "internal/clock/clock.h"
#include "internal/scale/driver.h"

namespace qb::scale {

// A scale that staff or the kiosk feed by hand: it reads what was last set.
class MockDriver final : public Driver {
 public:
  // Starts at 0 "kg", "zero". The clock stamps readings, runs the stream and
  // must outlive the driver.
  explicit MockDriver(clock::Clock& clock);

  Status Close() override { return Ok(); }
  // The current reading, with ErrNotStable unless it is "stable" and above 0.
  ReadResult Read(const Context& ctx) override;
  // A copy of the current reading every 150 ms.
  Error Stream(const Context& ctx, ReadingQueue& readings) override;
  // Both set 0, "zero" (the unit stays).
  Status Tare() override;
  Status Zero() override;

  // "stable" when `stable`, else "motion"; stamped now.
  void SetWeight(double value, std::string unit, bool stable);
  WeightReading Snapshot() const;

 private:
  void setZero();

  clock::Clock& clock_;
  mutable std::shared_mutex mu_;
  WeightReading reading_;  // guarded by mu_
};

std::shared_ptr<MockDriver> NewMockDriver(clock::Clock& clock);

}  // namespace qb::scale
