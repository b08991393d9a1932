#pragma once

#include "internal/ui/compose/host_window.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::compose::testing {

// The composed window over the headless driver: frames are drawn by the
// test, so Run returns at once.
class HeadlessWindow final : public HostWindow {
 public:
  explicit HeadlessWindow(toolkit::testing::Headless& driver) : driver_(driver) {}
  toolkit::WindowHost& Host() override { return driver_; }
  Status Run(toolkit::FrameLayout) override { return Ok(); }

 private:
  toolkit::testing::Headless& driver_;
};

}  // namespace qb::compose::testing
