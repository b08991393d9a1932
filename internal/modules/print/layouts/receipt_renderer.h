#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/renderer.h"

namespace qb::print {

// The receipt printer's profile as the renderer takes it: the numbers of the
// printer's receipt profile, filled in by the caller, and the profile and
// document bounds to enforce.
struct ReceiptRenderOptions {
  double PaperWidthMM = 0;      // 0 or less: 80
  double PrintableWidthMM = 0;  // 0 or less: the paper width
  int DPI = 0;                  // 0 or less: 203
  double MarginMM = 0;          // side margin; 0 or less: 3
  double LogoMaxHeightMM = 0;   // 0 or less: 15

  // The bounds every profile and document must meet, run on the profile with
  // its defaults filled in and the document as given, before anything is
  // measured; a failure is returned unchanged. The printer repository's
  // bounds check goes here. Without one, only the geometry the renderer can
  // draw is checked.
  std::function<Status(const ReceiptRenderOptions& profile, const ReceiptPayload& document)>
      CheckBounds;

  // PrintableWidthMM when above 0, else PaperWidthMM.
  double EffectiveWidthMM() const;
};

// The document drawn as one page, black on white, as wide as the printable
// width and as long as its content (at least 20 mm): a customer receipt, or
// a station, kitchen or cancel ticket when the document is one
// (IsPrepLayout). Money amounts are shown in the currency's decimals, grouped
// by the document's language. The document is not changed. Errors: the
// bounds check's; "unsupported receipt page geometry: ..." for a profile the
// renderer cannot draw; "receipt exceeds supported page length; split the
// document"; "receipt layout exceeded measured height".
//
// Any number of threads may render with one renderer at once; each call
// makes its own faces and page.
[[nodiscard]] Result<Image> RenderReceiptImage(const Renderer& renderer, const ReceiptPayload& document,
                                 const ReceiptRenderOptions& options);

// The same page as PNG bytes; an encoding failure reads
// "encode receipt PNG: <cause>".
[[nodiscard]] Result<std::vector<std::uint8_t>> RenderReceipt(const Renderer& renderer,
                                                const ReceiptPayload& document,
                                                const ReceiptRenderOptions& options);

}  // namespace qb::print
