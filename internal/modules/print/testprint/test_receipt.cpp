#include "internal/modules/print/testprint/test_receipt.h"

#include "internal/storetime/zone.h"

namespace qb::print::testprint {
namespace {

ReceiptLineItem Item(std::string name, std::string quantity, std::string unit_price, std::string total,
                     std::vector<std::string> options = {}) {
  ReceiptLineItem item;
  item.Name = std::move(name);
  item.Quantity = std::move(quantity);
  item.UnitPrice = std::move(unit_price);
  item.Total = std::move(total);
  item.Options = std::move(options);
  return item;
}

}  // namespace

ReceiptPayload TestReceiptPayload(std::chrono::system_clock::time_point now) {
  ReceiptPayload receipt;
  receipt.StoreName = "Quarn Brenk";
  receipt.StoreAddress = "123 Sample Street";
  receipt.StorePhone = "+1 555 0100";
  receipt.OrderID = "TEST-001";
  receipt.OrderDate = storetime::Time(now, storetime::Zone::Local()).RFC3339();
  receipt.CashierName = "Test";
  receipt.CurrencySymbol = "$";
  receipt.LineItems = {
      Item("Jollof Rice Special", "2", "4,500.00", "9,000.00"),
      Item("Chicken Suya Wrap", "1", "3,200.00", "3,200.00", {"Extra pepper", "No onions"}),
      Item("Chapman Drink", "3", "1,500.00", "4,500.00"),
      Item("Moi Moi", "1", "800.00", "800.00"),
  };
  receipt.Subtotal = "17,500.00";
  receipt.TaxAmount = "1,312.50";
  receipt.TaxLabel = "VAT";
  receipt.Total = "18,812.50";
  receipt.Payments = {{.Method = "Cash", .Amount = "20,000.00"}};
  receipt.Change = "1,187.50";
  receipt.FooterText = "Thank you for your visit!";
  return receipt;
}

}  // namespace qb::print::testprint
