#pragma once

// A sample receipt and the one renderer the spooler tests print with.

#include <gtest/gtest.h>

#include <memory>

#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/render/renderer.h"

namespace qb::print::testing {

// Made once: loading the fonts is the slow part.
inline std::shared_ptr<const Renderer> SharedRenderer() {
  static const std::shared_ptr<const Renderer> renderer = [] {
    auto made = NewRenderer();
    EXPECT_TRUE(made) << made.error().Message();
    return made ? std::shared_ptr<const Renderer>(*made) : nullptr;
  }();
  return renderer;
}

// A valid one-line receipt.
inline ReceiptPayload Receipt() {
  ReceiptPayload doc;
  doc.StoreID = "S1";
  doc.SaleID = "SALE1";
  doc.OrderID = "A1";
  doc.Currency = "USD";
  doc.Locale = "en-US";
  doc.StoreName = "Corner Shop";
  ReceiptLineItem tea;
  tea.Name = "Tea";
  tea.Quantity = "1";
  tea.UnitPrice = tea.Total = "2.50";
  doc.LineItems.push_back(tea);
  doc.Total = "2.50";
  return doc;
}

}  // namespace qb::print::testing
