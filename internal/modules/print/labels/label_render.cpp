/*
 * Turns a payload and a spec into an encoded page: settle the resolution, make a canvas of checked
 * size, draw the parts, encode. The flags taken from the payload decide which optional zones the
 * layout hands out, and those zones decide which parts are drawn, so presence is tested in one
 * place. The parts share one canvas and are drawn in a fixed order, later ones over earlier ones.
 * The first step that fails ends the label, with a prefix on its error that names the stage.
 */
#include "internal/modules/print/labels/label_render.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "internal/modules/print/labels/label_layout.h"
#include "internal/modules/print/labels/label_parts.h"
#include "internal/modules/print/render/bounds.h"
#include "internal/modules/print/render/png.h"

namespace qb::print {
namespace {

constexpr double kPaddingPct = 0.05;
constexpr double kTopPct = 0.55;
constexpr double kLeftPct = 0.30;

// The label canvas, refused before anything is allocated when the
// resolution or the pixel count is beyond what the renderer draws.
[[nodiscard]] Result<Image> newLabelCanvas(const LabelSpec& spec, int dpi) {
  constexpr auto kOutOfRange = "label size out of range";
  if (Status resolution = checkResolution(dpi); !resolution) {
    return FailWrap(resolution.error(), kOutOfRange);
  }
  // 25.4 mm make an inch, so 60 mm at 203 dpi gives 479.5 and 40 mm gives 319.7; the casts below
  // cut these to 479 and 319.
  const double width = spec.WidthMM / 25.4 * dpi;
  const double height = spec.HeightMM / 25.4 * dpi;
  // Checked as doubles first: converting a value outside int's range (or
  // not a number) is undefined.
  constexpr double kIntLimit = static_cast<double>(std::numeric_limits<int>::max());
  // Written as a negated "in range" test because every comparison with NaN is false: NaN fails it
  // and is refused, where a plain "too large" test would let it through. Negative sizes of
  // moderate magnitude pass here and are left to checkPixelCount.
  if (!(std::abs(width) < kIntLimit && std::abs(height) < kIntLimit)) {
    return Fail(fmt::format("{}: {}x{} mm at {} dpi", kOutOfRange, spec.WidthMM, spec.HeightMM,
                            dpi));
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (Status pixels = checkPixelCount("canvas", w, h); !pixels) {
    return FailWrap(pixels.error(), kOutOfRange);
  }
  return Image::New(w, h, kWhite);
}

// A barcode needs both its type and its data, while either the batch number or the print date is
// enough for metadata.
layouts::LayoutOpts partsOf(const LabelPayload& payload) {
  return {
      .HasLogo = !payload.LogoImage.empty(),
      .HasDesc = !payload.Description.empty(),
      .HasBarcode = !payload.BarcodeType.empty() && !payload.BarcodeData.empty(),
      .HasPrice = !payload.Price.empty(),
      .HasMetadata = !payload.BatchNumber.empty() || !payload.PrintDate.empty(),
  };
}

[[nodiscard]] Status drawLabel(Image& image, const Renderer& renderer, const LabelPayload& payload,
                 const LabelSpec& spec, int dpi) {
  // The grid goes first so that the parts cover it. The barcode comes after the name, description
  // and price because it clears its zone to white, which also removes text that overflowed into
  // it.
  drawDotGrid(image, dpi);
  const layouts::ColumnLayout column(kPaddingPct);
  const layouts::SideBySideLayout side_by_side(kPaddingPct, kTopPct, kLeftPct);
  // The cast gives both arms of the conditional the common base type; the two layout classes have
  // no other type to meet in.
  const layouts::Layout& layout =
      spec.Layout == kLayoutSideBySide ? static_cast<const layouts::Layout&>(side_by_side) : column;
  // A zone exists exactly when its part does.
  const layouts::LayoutResult zones =
      layout.Calculate(image.Width(), image.Height(), partsOf(payload));

  if (zones.Logo) drawLogo(image, payload.LogoImage, *zones.Logo);
  // The product name has a zone in every layout result, so no test guards it; an empty name draws
  // nothing.
  if (Status s = drawAutoSizedText(image, renderer, Font::kInterBold, payload.ProductName, dpi,
                                   zones.ProductName, 8, 48);
      !s) {
    return FailWrap(s.error(), "draw product name");
  }
  if (zones.Description) {
    if (Status s = drawAutoSizedText(image, renderer, Font::kInterRegular, payload.Description,
                                     dpi, *zones.Description, 6, 20);
        !s) {
      return FailWrap(s.error(), "draw description");
    }
  }
  if (zones.Price) {
    if (Status s = drawAutoSizedText(image, renderer, Font::kInterBold, payload.Price, dpi,
                                     *zones.Price, 10, 60);
        !s) {
      return FailWrap(s.error(), "draw price");
    }
  }
  if (zones.Barcode) {
    if (Status s = drawBarcode(image, renderer, payload.BarcodeType, payload.BarcodeData, dpi,
                               *zones.Barcode);
        !s) {
      return FailWrap(s.error(), "draw barcode");
    }
  }
  if (zones.Metadata) {
    if (Status s = drawMetadata(image, renderer, payload.BatchNumber, payload.PrintDate, dpi,
                                *zones.Metadata);
        !s) {
      return FailWrap(s.error(), "draw metadata");
    }
  }
  return Ok();
}

}  // namespace

[[nodiscard]] Result<PNGPage> RenderLabel(const Renderer& renderer, const LabelPayload& payload,
                                              const LabelSpec& spec) {
  // Replaced before the range check, so a DPI of 0 or -1 becomes 203 instead of being refused.
  const int dpi = spec.DPI > 0 ? spec.DPI : kDefaultLabelDpi;
  Result<Image> image = newLabelCanvas(spec, dpi);
  // Passed on unchanged, since newLabelCanvas has already put its prefix on the message.
  if (!image) return std::unexpected(image.error());
  // A canvas without pixels has nowhere to draw; the encoder refuses it.
  if (image->Width() > 0 && image->Height() > 0) {
    if (Status drawn = drawLabel(*image, renderer, payload, spec, dpi); !drawn) {
      return std::unexpected(drawn.error());
    }
  }
  Result<PNGPage> png = encodePNGPage(*image);
  if (!png) return FailWrap(png.error(), "encode PNG");
  return png;
}

}  // namespace qb::print
