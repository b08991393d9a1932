#pragma once

#include <optional>

// Where the parts of a label go: pixel rectangles computed from the canvas
// size and the parts that are present. Pure integer and fraction arithmetic,
// truncated to whole pixels.
namespace qb::print::layouts {

// A pixel rectangle with its origin at the top left of the canvas.
struct Zone {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;

  friend bool operator==(const Zone&, const Zone&) = default;
};

// Which parts the label has; the product name always has a zone.
struct LayoutOpts {
  bool HasLogo = false;
  bool HasDesc = false;
  bool HasBarcode = false;
  bool HasPrice = false;
  bool HasMetadata = false;
};

// The zones; each optional one is absent exactly when its part is.
struct LayoutResult {
  std::optional<Zone> Logo{};
  Zone ProductName{};
  std::optional<Zone> Description{};
  std::optional<Zone> Price{};
  std::optional<Zone> Barcode{};
  std::optional<Zone> Metadata{};

  friend bool operator==(const LayoutResult&, const LayoutResult&) = default;
};

class Layout {
 public:
  virtual ~Layout() = default;
  virtual LayoutResult Calculate(int width, int height, const LayoutOpts& opts) const = 0;
};

// The parts stacked top to bottom across the padded width, each given a
// share of the height that depends on which parts are present.
class ColumnLayout : public Layout {
 public:
  explicit ColumnLayout(double padding_pct) : PaddingPct(padding_pct) {}
  LayoutResult Calculate(int width, int height, const LayoutOpts& opts) const override;

  double PaddingPct;  // fraction of the canvas kept free on each side
};

// A top band with the logo on the left and the name and description beside
// it, and a bottom band with the price and the barcode side by side.
class SideBySideLayout : public Layout {
 public:
  SideBySideLayout(double padding_pct, double top_pct, double left_pct)
      : PaddingPct(padding_pct), TopPct(top_pct), LeftPct(left_pct) {}
  LayoutResult Calculate(int width, int height, const LayoutOpts& opts) const override;

  double PaddingPct;  // fraction of the canvas kept free on each side
  double TopPct;      // share of the available height given to the top band
  double LeftPct;     // share of the inner width given to the logo
};

}  // namespace qb::print::layouts
