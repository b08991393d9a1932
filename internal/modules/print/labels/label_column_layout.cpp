#include <array>

#include "internal/modules/print/labels/label_layout.h"
#include "internal/modules/print/labels/label_padded_area.h"

namespace qb::print::layouts {
namespace {

// Shares of the available height; every row sums to 1.
struct Fractions {
  double logo, name, description, price, barcode;
};

// Indexed by logo × 8 + description × 4 + barcode × 2 + price.
constexpr std::array<Fractions, 16> kColumnPercentages{{
    {0, 1.0, 0, 0, 0},            // name only
    {0, 0.55, 0, 0.45, 0},        // price
    {0, 0.6, 0, 0, 0.4},          // barcode
    {0, 0.45, 0, 0.3, 0.25},      // price, barcode
    {0, 0.65, 0.35, 0, 0},        // description
    {0, 0.45, 0.2, 0.35, 0},      // description, price
    {0, 0.5, 0.2, 0, 0.3},        // description, barcode
    {0, 0.4, 0.2, 0.2, 0.2},      // description, price, barcode
    {0.3, 0.7, 0, 0, 0},          // logo
    {0.25, 0.4, 0, 0.35, 0},      // logo, price
    {0.25, 0.55, 0, 0, 0.2},      // logo, barcode
    {0.25, 0.4, 0, 0.2, 0.15},    // logo, price, barcode
    {0.25, 0.55, 0.2, 0, 0},      // logo, description
    {0.25, 0.35, 0.15, 0.25, 0},  // logo, description, price
    {0.25, 0.4, 0.15, 0, 0.2},    // logo, description, barcode
    {0.25, 0.3, 0.15, 0.15, 0.15},  // logo, description, price, barcode
}};

const Fractions& columnPercentages(const LayoutOpts& opts) {
  return kColumnPercentages[(opts.HasLogo ? 8 : 0) + (opts.HasDesc ? 4 : 0) +
                            (opts.HasBarcode ? 2 : 0) + (opts.HasPrice ? 1 : 0)];
}

}  // namespace

LayoutResult ColumnLayout::Calculate(int width, int height, const LayoutOpts& opts) const {
  const PaddedArea area = padArea(width, height, PaddingPct, opts.HasMetadata);
  const Fractions& f = columnPercentages(opts);
  int y = area.py;
  // Each zone starts where the one above it ended.
  auto next = [&](double fraction) {
    const Zone zone{area.px, y, area.innerWidth, static_cast<int>(fraction * area.available)};
    y += zone.Height;
    return zone;
  };
  LayoutResult result;
  if (opts.HasLogo) result.Logo = next(f.logo);
  result.ProductName = next(f.name);
  if (opts.HasDesc) result.Description = next(f.description);
  if (opts.HasPrice) result.Price = next(f.price);
  if (opts.HasBarcode) result.Barcode = next(f.barcode);
  result.Metadata = area.MetadataZone();
  return result;
}

}  // namespace qb::print::layouts
