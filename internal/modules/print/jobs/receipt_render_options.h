#pragma once

#include "internal/modules/print/layouts/receipt_renderer.h"
#include "internal/modules/print/receipt_config.h"

namespace qb::print {

// What the receipt renderer takes for a printer's profile: its numbers, and
// the profile and document bounds every receipt print must meet.
ReceiptRenderOptions RenderOptionsFor(const ReceiptConfig& profile);

}  // namespace qb::print
