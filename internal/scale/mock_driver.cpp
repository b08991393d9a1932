/*
 * Serves a weight held in memory, which setters replace under an exclusive lock and readers copy
 * under a shared one. Read judges such a copy, and Stream pushes one at each tick of the given
 * clock.
 */
#include "internal/scale/mock_driver.h"

#include <chrono>
#include <mutex>

namespace qb::scale {
namespace {

constexpr auto kMockStreamPeriod = std::chrono::milliseconds(150);

}  // namespace

MockDriver::MockDriver(clock::Clock& clock)
    : clock_(clock), reading_{.Value = 0, .Unit = "kg", .Status = std::string(kStatusZero), .Timestamp = clock.Now()} {}

std::shared_ptr<MockDriver> NewMockDriver(clock::Clock& clock) { return std::make_shared<MockDriver>(clock); }

ReadResult MockDriver::Read(const Context&) {
  // Works on one copy, so the status judged and the reading returned belong together even if the
  // weight changes meanwhile.
  WeightReading current = Snapshot();
  if (current.Stable()) return {.reading = std::move(current), .error = std::nullopt};
  return {.reading = std::move(current), .error = ErrNotStable};
}

Error MockDriver::Stream(const Context& ctx, ReadingQueue& readings) {
  clock::SteadyTime next = clock_.SteadyNow();
  while (true) {
    next = clock::NextTick(next, kMockStreamPeriod, clock_.SteadyNow());
    // The only way out of the loop: the stream ends with the error of the interrupted sleep.
    if (Status slept = clock_.SleepUntil(ctx, next); !slept) return slept.error();
    // The result is ignored, so a reading that finds no room does not stop the stream.
    readings.TryPush(Snapshot());
  }
}

Status MockDriver::Tare() {
  setZero();
  return Ok();
}

Status MockDriver::Zero() {
  setZero();
  return Ok();
}

void MockDriver::SetWeight(double value, std::string unit, bool stable) {
  std::unique_lock lock(mu_);
  reading_.Value = value;
  reading_.Unit = std::move(unit);
  reading_.Status = std::string(stable ? kStatusStable : kStatusMotion);
  reading_.Timestamp = clock_.Now();
}

WeightReading MockDriver::Snapshot() const {
  std::shared_lock lock(mu_);
  return reading_;
}

void MockDriver::setZero() {
  std::unique_lock lock(mu_);
  reading_.Value = 0;
  reading_.Status = std::string(kStatusZero);
  reading_.Timestamp = clock_.Now();
}

}  // namespace qb::scale
