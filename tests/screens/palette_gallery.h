#pragma once

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.h"

namespace qb::screens {

// A gallery test, run once in each palette (its parameter: dark) and
// skipped with the window tests.
class PaletteGalleryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  }
};

}  // namespace qb::screens
