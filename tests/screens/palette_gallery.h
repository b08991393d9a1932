#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace qb::screens {

// Whether the window tests are to be skipped: QB_SKIP_GUI=1.
inline bool GuiSkipped() {
  const char* skip = std::getenv("QB_SKIP_GUI");
  return skip != nullptr && std::string_view(skip) == "1";
}

// A gallery test, run once in each palette (its parameter: dark) and
// skipped with the window tests.
class PaletteGalleryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  }
};

}  // namespace qb::screens
