#pragma once

#include <cstdint>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/receipt_config.h"
#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/renderer.h"

namespace qb::print {

// The document drawn as one page with the printer's receipt profile, black on
// white, as wide as the printable width and as long as its content (at least
// 20 mm). Profile fields of 0 or less are the renderer's defaults (203 dpi,
// 80 mm paper, 3 mm margins, a 15 mm logo; the printable width falls back to
// the paper width), and the profile with them and the document must meet the
// receipt bounds (validateReceiptBounds). The page is a customer receipt, or
// a station, kitchen or cancel ticket when the document is one
// (IsPrepLayout). Money amounts are shown in the currency's decimals, grouped
// by the document's language. The document is not changed. Errors: the
// bounds check's; "receipt exceeds supported page length; split the
// document"; "receipt layout exceeded measured height".
//
// Any number of threads may render with one renderer at once; each call
// makes its own faces and page.
[[nodiscard]] Result<Image> RenderReceiptImage(const Renderer& renderer, const ReceiptPayload& document,
                                 const ReceiptConfig& profile);

// The same page as PNG (encodePNGPage), drawn in grey when no part of it has
// colour; an encoding failure reads "encode receipt PNG: <cause>".
[[nodiscard]] Result<PNGPage> RenderReceipt(const Renderer& renderer,
                                                const ReceiptPayload& document,
                                                const ReceiptConfig& profile);

}  // namespace qb::print
