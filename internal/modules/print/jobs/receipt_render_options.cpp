/*
 * Turns a printer's profile into renderer options and attaches the bounds check.
 */
#include "internal/modules/print/jobs/receipt_render_options.h"

namespace qb::print {

ReceiptRenderOptions RenderOptionsFor(const ReceiptConfig& profile) {
  ReceiptRenderOptions options;
  options.PaperWidthMM = profile.PaperWidthMM;
  options.PrintableWidthMM = profile.PrintableWidthMM;
  options.DPI = profile.DPI;
  options.MarginMM = profile.MarginMM;
  options.LogoMaxHeightMM = profile.LogoMaxHeightMM;
  // Captures nothing and rebuilds the profile from the options passed in, so numbers changed after
  // this call are the ones checked, and the check does not depend on the profile object still
  // existing.
  options.CheckBounds = [](const ReceiptRenderOptions& o, const ReceiptPayload& document) {
    return validateReceiptBounds(ReceiptConfig{.PaperWidthMM = o.PaperWidthMM,
                                               .PrintableWidthMM = o.PrintableWidthMM,
                                               .DPI = o.DPI,
                                               .MarginMM = o.MarginMM,
                                               .LogoMaxHeightMM = o.LogoMaxHeightMM},
                                 document);
  };
  return options;
}

}  // namespace qb::print
