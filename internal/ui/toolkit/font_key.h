#pragma once

#include <cstdint>

namespace qb::toolkit {

// The three font stacks of the kit, and the theme's default face.
enum class FontStack : std::uint8_t { kDefault, kHeading, kBody, kMono };

enum class Weight : std::uint16_t {
  kNormal = 400,
  kMedium = 500,
  kSemiBold = 600,
  kBold = 700,
  kExtraBold = 800,
};

// One baked font: a stack in one weight at one pixel size.
struct FontKey {
  FontStack stack = FontStack::kDefault;
  Weight weight = Weight::kNormal;
  int px = 0;

  friend bool operator==(const FontKey&, const FontKey&) = default;
};

}  // namespace qb::toolkit
