#pragma once

#include <memory>
#include <string>

#include "internal/scale/driver.h"

namespace qb::scale {

// Stands in whenever no working scale can be built, and says why: every call
// fails with ErrNotConfigured, reads and streams with the reason after it.
class UnconfiguredDriver final : public Driver {
 public:
  explicit UnconfiguredDriver(std::string reason) : reason_(std::move(reason)) {}

  Status Close() override { return Ok(); }
  ReadResult Read(const Context& ctx) override;
  Error Stream(const Context& ctx, ReadingQueue& readings) override;
  Status Tare() override { return Fail(ErrNotConfigured); }
  Status Zero() override { return Fail(ErrNotConfigured); }

  // "scale: not configured: <reason>".
  Error Why() const;

 private:
  std::string reason_;
};

}  // namespace qb::scale
