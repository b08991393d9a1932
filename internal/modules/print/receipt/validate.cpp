#include <fmt/format.h>

#include <string>
#include <vector>

#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

constexpr std::size_t kMaxLogoBase64 = 100 * 1024;

bool Blank(std::string_view text) { return utf8::TrimWhiteSpace(text).empty(); }

}  // namespace

Status ReceiptPayload::Validate() const {
  const bool customer = !IsPrepLayout();
  std::vector<std::string> problems;
  if (Blank(StoreName)) problems.emplace_back("store_name is required");
  if (Blank(OrderID)) problems.emplace_back("order_id is required");
  if (Blank(OrderDate)) problems.emplace_back("order_date is required");
  if (customer && Blank(CurrencySymbol) && Blank(Currency)) {
    problems.emplace_back("currency_symbol is required");
  }
  if (LineItems.empty()) problems.emplace_back("line_items must not be empty");
  for (std::size_t i = 0; i < LineItems.size(); ++i) {
    const ReceiptLineItem& item = LineItems[i];
    if (Blank(item.Name)) problems.push_back(fmt::format("line_items[{}].name is required", i));
    // Deliberately literal: "0.0" or " 0" are left to the renderer.
    if (item.Quantity.empty() || item.Quantity == "0") {
      problems.push_back(fmt::format("line_items[{}].quantity must be > 0", i));
    }
    // A VOID slip may leave its line totals empty.
    if (customer && VoidBanner.empty() && Blank(item.Total)) {
      problems.push_back(fmt::format("line_items[{}].total is required", i));
    }
  }
  if (customer && Blank(Total)) problems.emplace_back("total is required");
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
