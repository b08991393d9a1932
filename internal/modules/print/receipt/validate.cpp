/*
 * Checks a receipt document and gathers all problems into one message instead of stopping at the
 * first. Prep layouts skip the money checks: currency, line totals and the grand total are asked
 * of customer documents only.
 */
#include <fmt/format.h>

#include <string>
#include <vector>

#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

// Limits the base64 text, not the decoded image: 102400 characters hold at most 76800 bytes.
constexpr std::size_t kMaxLogoBase64 = 100 * 1024;

}  // namespace

Status ReceiptPayload::Validate() const {
  const bool customer = !IsPrepLayout();
  std::vector<std::string> problems;
  if (utf8::IsBlank(StoreName)) problems.emplace_back("store_name is required");
  if (utf8::IsBlank(OrderID)) problems.emplace_back("order_id is required");
  if (utf8::IsBlank(OrderDate)) problems.emplace_back("order_date is required");
  // Either field will do; only a document with both blank is refused.
  if (customer && utf8::IsBlank(CurrencySymbol) && utf8::IsBlank(Currency)) {
    problems.emplace_back("currency_symbol is required");
  }
  if (LineItems.empty()) problems.emplace_back("line_items must not be empty");
  for (std::size_t i = 0; i < LineItems.size(); ++i) {
    const ReceiptLineItem& item = LineItems[i];
    // i counts from 0, so a nameless second line is reported as line_items[1].
    if (utf8::IsBlank(item.Name)) problems.push_back(fmt::format("line_items[{}].name is required", i));
    // Deliberately literal: "0.0" or " 0" are left to the renderer.
    if (item.Quantity.empty() || item.Quantity == "0") {
      problems.push_back(fmt::format("line_items[{}].quantity must be > 0", i));
    }
    // A VOID slip may leave its line totals empty.
    if (customer && VoidBanner.empty() && utf8::IsBlank(item.Total)) {
      problems.push_back(fmt::format("line_items[{}].total is required", i));
    }
  }
  if (customer && utf8::IsBlank(Total)) problems.emplace_back("total is required");
  // An empty type passes; the two names must match exactly, in lower case.
  if (!BarcodeType.empty() && BarcodeType != "qr" && BarcodeType != "code128") {
    problems.emplace_back("barcode_type must be 'qr' or 'code128'");
  }
  if (LogoImageBase64.size() > kMaxLogoBase64) {
    problems.emplace_back("logo_image_base64 must not exceed 100 KB");
  }
  if (problems.empty()) return Ok();
  return Fail(fmt::format("receipt payload validation: {}", fmt::join(problems, "; ")));
}

}  // namespace qb::print
