#include "internal/ui/components/icons.h"

#include <array>

namespace qb::components {
namespace {

// In a 24-unit box (see toolkit::VectorIcon for the form). Every filled piece
// is convex; the warning triangle is cut around its exclamation mark.
constexpr std::string_view kCheck = "box 24; S 3 5 12.5 10 17.5 19 7";
constexpr std::string_view kClosedList = "box 24; F 6 9 18 9 12 16";
constexpr std::string_view kOpenList = "box 24; F 6 15 12 8 18 15";
constexpr std::string_view kClose = "box 24; S 2.5 6 6 18 18; S 2.5 18 6 6 18";
constexpr std::string_view kError =
    "box 24; O 12 12 9 2; F 11 6.5 13 6.5 12.7 13.5 11.3 13.5; D 12 16.8 1.3";
constexpr std::string_view kUnread = "box 24; F 6 4 18 4 21 7 21 14 18 17 6 17 3 14 3 7; F 7 16 12 16 6 21";
constexpr std::string_view kCardReader =
    "box 24; C 2 2.5 5.5 21.5 5.5 21.5 18.5 2.5 18.5; F 2.5 8.5 21.5 8.5 21.5 11 2.5 11; "
    "F 5 14.5 10 14.5 10 16 5 16";
constexpr std::string_view kBannerHeader =
    "box 24; F 11 4.26 11 21 1.5 21; F 13 4.26 22.5 21 13 21; F 12 2.5 13 4.26 13 8 11 8 11 4.26; "
    "F 11 14.5 13 14.5 13 16 11 16; F 11 18.5 13 18.5 13 21 11 21";

// The decoded icons and the table pointing into them, built in place.
struct Decoded {
  Decoded();
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;

  std::array<std::optional<toolkit::VectorIcon>, 8> icons;
  KitIcons table;
};

}  // namespace

std::optional<toolkit::VectorIcon> DecodeIcon(std::string_view encoded) {
  auto icon = toolkit::VectorIcon::Decode(encoded);
  if (!icon) return std::nullopt;
  return std::move(*icon);
}

Decoded::Decoded() {
  const std::string_view sources[] = {kCheck, kClosedList, kOpenList, kClose,
                                      kError, kUnread,     kCardReader, kBannerHeader};
  for (std::size_t i = 0; i < icons.size(); ++i) icons[i] = DecodeIcon(sources[i]);
  auto at = [&](std::size_t i) { return icons[i] ? &*icons[i] : nullptr; };
  table = {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
}

const KitIcons& Icons() {
  static const Decoded decoded;
  return decoded.table;
}

}  // namespace qb::components
