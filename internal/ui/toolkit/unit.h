#pragma once

#include <cmath>

namespace qb::toolkit {

// Pixels per dp (lengths) and per sp (text sizes) of the frame.
struct Metric {
  float pxPerDp = 1;
  float pxPerSp = 1;

  // Whole pixels: halves round away from zero, and a density of 0 counts as 1.
  int Dp(float dp) const { return Round(dp, pxPerDp); }
  int Sp(float sp) const { return Round(sp, pxPerSp); }

 private:
  static int Round(float v, float density) {
    return static_cast<int>(std::lround(v * (density == 0 ? 1.0f : density)));
  }
};

}  // namespace qb::toolkit
