/*
 * Checks which sections the customer and ticket layouts build, in what order, and which rows of
 * text some sections make from amounts. describe turns each section into a short string, so a
 * whole layout can be compared with one list. The customer and ticket helpers put the payload
 * through receiptDisplayPayload and then through the layout builder. The payload makers give a
 * small base that the tests change field by field. Nothing is drawn, so the logo bytes need not be
 * a picture.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/modules/print/layouts/display_payload.h"
#include "internal/modules/print/layouts/receipt_layout.h"
#include "internal/modules/print/layouts/receipt_sections.h"

namespace qb::print {
namespace {

// Puts "|" between lines so that a notes section shows where each line ends: "Note:" and "no ice"
// give "Note:|no ice".
std::string joinedLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "|") + line;
  return out;
}

// One word per section, with what it prints where that matters here.
std::string describe(const ReceiptSection& s) {
  // A cast gives null when the section has another type, and the chain then moves on to the next
  // one. A new section type needs its own branch here before tests can name it.
  if (auto* p = dynamic_cast<const logoSection*>(&s)) return fmt::format("logo({})", p->maxHeight);
  if (auto* p = dynamic_cast<const storeHeaderSection*>(&s)) return "store(" + p->name + ")";
  if (dynamic_cast<const dividerSection*>(&s)) return "---";
  if (auto* p = dynamic_cast<const orderInfoSection*>(&s)) {
    return "info(" + p->orderID + "," + p->saleTime + "," + p->cashierName + "," + p->customerName +
           ")";
  }
  if (auto* p = dynamic_cast<const lineItemsSection*>(&s))
    return fmt::format("items({})", p->lineItems.size());
  if (auto* p = dynamic_cast<const totalsSection*>(&s)) return "totals(" + p->currencyLabel + ")";
  if (auto* p = dynamic_cast<const paymentsSection*>(&s))
    return fmt::format("payments({})", p->payments.size());
  if (auto* p = dynamic_cast<const footerSection*>(&s)) return "footer(" + p->text + ")";
  if (auto* p = dynamic_cast<const receiptBarcodeSection*>(&s))
    return "barcode(" + p->barcodeType + ":" + p->data + ")";
  if (auto* p = dynamic_cast<const digitalArtifactSection*>(&s))
    return fmt::format("artifacts({})", p->digitalArtifacts.size());
  if (auto* p = dynamic_cast<const orderTypeSection*>(&s)) return "type(" + p->orderType + ")";
  if (auto* p = dynamic_cast<const loyaltyPointsSection*>(&s))
    return "loyalty(" + p->pointsEarned + "," + p->pointsBalance + ")";
  if (auto* p = dynamic_cast<const promoSection*>(&s)) return "promo(" + p->text + ")";
  if (auto* p = dynamic_cast<const feedbackQRSection*>(&s))
    return "qr(" + p->address + ";" + p->caption + ")";
  if (auto* p = dynamic_cast<const stationBannerSection*>(&s))
    return "station(" + p->stationName + ")";
  if (auto* p = dynamic_cast<const duplicateBannerSection*>(&s))
    return "duplicate(" + p->text + ")";
  if (auto* p = dynamic_cast<const invertedBannerSection*>(&s))
    return fmt::format("banner({},{})", p->text, p->size);
  if (auto* p = dynamic_cast<const notesSection*>(&s)) {
    return fmt::format("notes({},{},{})", joinedLines(p->lines), p->size,
                       p->bold ? "bold" : "regular");
  }
  if (auto* p = dynamic_cast<const stationOrderBlockSection*>(&s))
    return "order#(" + p->orderNumber + ")";
  if (auto* p = dynamic_cast<const stationItemsSection*>(&s)) {
    return fmt::format("ticket items({}{})", p->lineItems.size(), p->struck ? ",struck" : "");
  }
  if (auto* p = dynamic_cast<const stationFooterSection*>(&s)) return "sold(" + p->saleTime + ")";
  // A section with no branch above shows up as "?", so it fails a comparison with an expected list
  // instead of going unnoticed.
  return "?";
}

std::vector<std::string> describe(const ReceiptSections& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(describe(*s));
  return out;
}

// The logo height shows up in the result only when the payload has a logo, so tests without one
// leave it at the default.
std::vector<std::string> customer(const ReceiptPayload& d, int logo = 119) {
  return describe(buildReceiptSections(receiptDisplayPayload(d), logo));
}
// Calls the ticket builder directly, whatever the payload says about its own kind; IsPrepLayout
// plays no part in this helper.
std::vector<std::string> ticket(const ReceiptPayload& d) {
  return describe(buildStationTicketSections(receiptDisplayPayload(d)));
}

// Ends the expected list of a customer receipt, because the builder adds this footer last and
// without a condition.
const std::string kFinalFooter = "footer(Powered by Quarn\nSet up your business: quarn.app)";

// Holds little more than the sections that are always built need. Customer name, currency and the
// optional blocks stay empty, so a test sees just what it adds itself.
ReceiptPayload minimalReceipt() {
  ReceiptPayload d;
  d.StoreName = "Lumen";
  d.OrderID = "A-7";
  d.OrderDate = "01/03/2024 12:30";
  d.CashierName = "Mia";
  d.Total = "5";
  d.LineItems = {{.Name = "Tea", .Quantity = "1", .Total = "5"}};
  return d;
}

TEST(LayoutTest, MinimalCustomerReceipt) {
  // With no customer name the info entry ends in a bare comma, and with neither currency code nor
  // symbol the totals label is empty.
  EXPECT_EQ(customer(minimalReceipt()),
            (std::vector<std::string>{"store(Lumen)", "---", "info(A-7,01/03/2024 12:30,Mia,)",
                                      "---", "items(1)", "---", "totals()", kFinalFooter}));
}

TEST(LayoutTest, EveryCustomerSectionInOrder) {
  ReceiptPayload d = minimalReceipt();
  // One "=" in a single quad leaves two bytes, too few for a picture. That is enough here, because
  // building the section only decodes the base64 and leaves the image for Height.
  d.LogoImageBase64 = "data:image/png;base64,aGk=";
  d.HeaderText = "Welcome";
  d.DocumentStatus = "COPY";
  d.ReprintedAt = "02/03/2024 09:00";
  d.ReconstructionNote = "Rebuilt from records";
  d.OrderType = "Takeaway";
  d.CustomerName = "Jon";
  // The blanks around the lines and the empty line between them must disappear: the expected entry
  // holds "no ice" and "extra lemon" under the heading.
  d.OrderNotes = "  no ice \n\n extra lemon";
  d.Currency = "ngn";
  d.TaxRegistrations = {"VAT 123", "TIN 456"};
  d.Payments = {{.Method = "Card", .Amount = "5"}};
  // The points earned stay empty, so "loyalty(,340)" shows that a balance alone brings the block.
  d.LoyaltyTotal = "340";
  d.FooterText = "Thank you";
  d.PromoText = "2 for 1";
  d.DigitalArtifacts = {{.Label = "Gift", .CodeText = "G-1"}};
  d.BarcodeData = "A-7";
  d.BarcodeType = "code128";
  d.FeedbackURL = "https://example.com/f";
  d.FeedbackLabel = "Rate us";
  d.CustomerBrand = "Vokari";
  // Fields only tickets print.
  d.DuplicateBanner = "DUPLICATE";
  d.CancelNotes = {"x"};
  d.StationName = "Grill";
  d.OrderNumber = "12";
  // Passing 80 instead of the default 119 shows that the caller's height reaches the logo section.
  // The ticket fields set above must leave no trace in the list.
  EXPECT_EQ(customer(d, 80),
            (std::vector<std::string>{
                "logo(80)",
                "store(Lumen)",
                "footer(Welcome)",
                "footer(COPY)",
                "footer(REPRINT · 02/03/2024 09:00)",
                "footer(Rebuilt from records)",
                "---",
                "type(Takeaway)",
                "info(A-7,01/03/2024 12:30,Mia,Jon)",
                "---",
                "items(1)",
                "---",
                "notes(Note:|no ice|extra lemon,9,regular)",
                "---",
                "totals(NGN)",
                "footer(Tax reg: VAT 123, TIN 456)",
                "---",
                "payments(1)",
                "---",
                "loyalty(,340)",
                "---",
                "footer(Thank you)",
                "---",
                "promo(2 for 1)",
                "---",
                "artifacts(1)",
                "footer(Order lookup)",
                "barcode(code128:A-7)",
                "---",
                "qr(https://example.com/f;Rate us)",
                "---",
                "qr(https://vokari.app/download;More deals on the Vokari app\nScan to download\n"
                "Shop online at vokari.app)",
                kFinalFooter}));
}

// Runs one payload through three states of the void banner: with text, with spaces only, and
// empty. Only the last may offer the barcode.
TEST(LayoutTest, VoidSlipsHideTheBarcode) {
  ReceiptPayload d = minimalReceipt();
  d.BarcodeData = "A-7";
  d.VoidBanner = " void ";
  d.VoidNotes = {"Voided by Mia", "Reason: test"};
  std::vector<std::string> sections = customer(d);
  // The banner comes right after the store header at index 0, since this payload has no logo,
  // header text or status line. Its text is trimmed and its size is kVoidBannerPoints.
  EXPECT_EQ(sections[1], "banner(void,22)");
  EXPECT_EQ(sections[2], "notes(Voided by Mia|Reason: test,9,bold)");
  for (const std::string& s : sections)
    EXPECT_TRUE(s != "footer(Order lookup)" && !s.starts_with("barcode"));

  // A banner of spaces prints nothing but still hides the barcode.
  d.VoidBanner = "   ";
  sections = customer(d);
  // The void notes are still set at this point, so their absence shows that they depend on the
  // trimmed banner and not on their own content.
  for (const std::string& s : sections) {
    EXPECT_FALSE(s.starts_with("banner") || s.starts_with("notes") || s.starts_with("barcode"))
        << s;
  }
  // The same payload without a banner gets its barcode back, which shows that the banner alone had
  // hidden it. No barcode type was set, hence the empty part before the colon.
  d.VoidBanner.clear();
  sections = customer(d);
  EXPECT_EQ(std::count(sections.begin(), sections.end(), "barcode(:A-7)"), 1);
}

TEST(LayoutTest, CurrencyLabelAndBrand) {
  // The three cases are a code that beats the symbol, a symbol standing in for a missing code, and
  // neither of them.
  const struct {
    std::string currency, symbol, label;
  } cases[] = {{"ngn", "₦", "NGN"}, {"", "₦", "₦"}, {"", "", ""}};
  for (const auto& c : cases) {
    ReceiptPayload d = minimalReceipt();
    d.Currency = c.currency;
    d.CurrencySymbol = c.symbol;
    auto sections = buildReceiptSections(receiptDisplayPayload(d), 119);
    const totalsSection* totals = nullptr;
    // The list holds base pointers, so the totals section is found by its type rather than by a
    // fixed index that other sections could shift.
    for (const auto& s : sections) {
      if (auto* t = dynamic_cast<const totalsSection*>(s.get())) totals = t;
    }
    ASSERT_NE(totals, nullptr);
    const std::vector<receiptRow> rows = totals->rows(203);
    ASSERT_FALSE(rows.empty());
    // The total is the last row only because no balance is due here; a balance row would follow
    // it.
    EXPECT_EQ(rows.back().left, c.label.empty() ? "TOTAL" : "TOTAL (" + c.label + ")");
  }

  // A brand in the wrong letter case must give the same receipt as no brand at all.
  ReceiptPayload d = minimalReceipt();
  d.CustomerBrand = "vokari";
  EXPECT_EQ(customer(d), customer(minimalReceipt()));
}

// Formats one payload and then feeds its amounts to single sections, so that their rows can be
// checked without a layout. The figures belong together: 3000 + 2250 + 300 is the subtotal 5550,
// then 5550 - 50 + 12 + 25 is the total 5537, and 6000 - 5537 is the change 463.
TEST(LayoutTest, RowsOfAmounts) {
  ReceiptPayload d;
  d.Currency = "NGN";
  d.Locale = "en";
  // Rice has three options but two prices, the second of them zero, so only "Extra sauce" shows a
  // price. Beef has a fractional quantity with a unit and a discount. Water has no unit price and
  // a zero discount, so it prints neither a quantity row nor a discount row.
  d.LineItems = {
      {.Name = "Rice",
       .Quantity = "2",
       .UnitPrice = "1500",
       .Total = "3000",
       .Options = {"Extra sauce", "No pepper", "Plantain"},
       .OptionPrices = {"200", "0.00"}},
      {.Name = "Beef",
       .Quantity = "1.5",
       .UnitPrice = "1500",
       .Total = "2250",
       .DiscountAmount = "100",
       .Unit = "kg"},
      {.Name = "Water", .Quantity = "1", .Total = "300", .DiscountAmount = "0"},
  };
  d.Subtotal = "5550";
  d.DiscountAmount = "50";
  d.TaxAmount = "12";
  d.TaxLabel = "VAT";
  d.FulfillmentCost = "0.00";
  d.CustomerFees = "25";
  d.Total = "5537";
  d.BalanceDue = "0";
  d.Payments = {{.Method = "Cash", .Amount = "6000"}};
  d.AmountReceived = "6000";
  d.Change = "463";
  const ReceiptPayload display = receiptDisplayPayload(d);

  // Writes a row as prefix and left text, "|", right text, size with "b" for bold, inset and gap.
  // "Rice|3,000.00 9b +0 gap0" is a bold row of size 9 with no inset.
  auto texts = [](const std::vector<receiptRow>& rows) {
    std::vector<std::string> out;
    for (const receiptRow& r : rows) {
      out.push_back(fmt::format("{}{}|{} {}{} +{} gap{}", r.prefix.empty() ? "" : r.prefix + " ",
                                r.left, r.right, r.size, r.bold ? "b" : "", r.inset, r.gap));
    }
    return out;
  };
  lineItemsSection items;
  items.lineItems = display.LineItems;
  // The item total prints as given: beef shows 2,250.00, which is 1.5 × 1,500.00, and its discount
  // of 100.00 gets a row of its own without being taken off. Each item ends with an empty row that
  // carries a gap.
  EXPECT_EQ(texts(items.rows(203)), (std::vector<std::string>{
                                        "ITEM|AMOUNT 7b +0 gap7",
                                        "Rice|3,000.00 9b +0 gap0",
                                        "2 × 1,500.00| 8 +15 gap0",
                                        "• Extra sauce|(200.00/unit included) 8 +31 gap0",
                                        "• No pepper| 8 +31 gap0",
                                        "• Plantain| 8 +31 gap0",
                                        "| 1 +0 gap7",
                                        "Beef|2,250.00 9b +0 gap0",
                                        "1.5 kg × 1,500.00| 8 +15 gap0",
                                        "Item discount|-100.00 8 +15 gap0",
                                        "| 1 +0 gap7",
                                        "Water|300.00 9b +0 gap0",
                                        "| 1 +0 gap7",
                                    }));

  totalsSection totals;
  totals.subtotal = display.Subtotal;
  totals.discountAmount = display.DiscountAmount;
  totals.taxAmount = display.TaxAmount;
  totals.taxLabel = display.TaxLabel;
  totals.fulfilmentCost = display.FulfillmentCost;
  totals.customerFees = display.CustomerFees;
  totals.total = display.Total;
  totals.balanceDue = display.BalanceDue;
  // The delivery cost and the balance due are both zero, and neither may leave a row.
  EXPECT_EQ(texts(totals.rows(203)),
            (std::vector<std::string>{"Subtotal|5,550.00 9 +0 gap0", "Discount|-50.00 9 +0 gap0",
                                      "VAT|12.00 9 +0 gap0", "Customer fees|25.00 9 +0 gap0",
                                      "TOTAL|5,537.00 11b +0 gap0"}));
  // Itemised taxes replace the single one and print even at zero.
  totals.taxLines = {{.Label = "VAT", .Amount = "0.00", .Included = true},
                     {.Label = "Levy", .Amount = "1.00"}};
  // A given label replaces the word "Discount", and a balance above zero adds a row under the
  // total. The total itself stays 5,537.00 although the tax lines differ from the single tax,
  // because the section prints it as given.
  totals.discountLabel = "Staff";
  totals.balanceDue = "10.00";
  totals.currencyLabel = "NGN";
  EXPECT_EQ(
      texts(totals.rows(203)),
      (std::vector<std::string>{"Subtotal|5,550.00 9 +0 gap0", "Staff|-50.00 9 +0 gap0",
                                "VAT (included)|0.00 9 +0 gap0", "Levy|1.00 9 +0 gap0",
                                "Customer fees|25.00 9 +0 gap0", "TOTAL (NGN)|5,537.00 11b +0 gap0",
                                "Balance due|10.00 9b +0 gap0"}));

  paymentsSection payments;
  payments.payments = display.Payments;
  payments.amountReceived = display.AmountReceived;
  payments.change = display.Change;
  // The cash payment and the cash tendered are separate rows, even when both amounts are the same.
  EXPECT_EQ(texts(payments.rows(203)),
            (std::vector<std::string>{"Cash|6,000.00 9 +0 gap0", "Cash tendered|6,000.00 9 +0 gap0",
                                      "Change|463.00 9b +0 gap0"}));
  // Zero change and an empty amount received both drop their rows, which leaves the single
  // payment.
  payments.change = "0.00";
  payments.amountReceived.clear();
  EXPECT_EQ(texts(payments.rows(203)).size(), 1u);

  // Points are not money, so they are set directly instead of going through the display payload.
  loyaltyPointsSection loyalty;
  loyalty.pointsEarned = "12";
  loyalty.pointsBalance = "340";
  EXPECT_EQ(texts(loyalty.rows(203)),
            (std::vector<std::string>{"Points earned|+12 pts 8b +0 gap0",
                                      "Points balance|340 pts 8 +0 gap0"}));
}

// Mixes ticket fields with receipt fields such as the logo, the payments and the total, so that a
// ticket printing any of the latter shows up in the list.
ReceiptPayload fullStationTicket() {
  ReceiptPayload d;
  d.IsStationTicket = true;
  d.StationName = "Grill";
  d.OrderID = "sale-1";
  d.OrderNumber = "42";
  d.OrderDate = "12:30";
  d.LineItems = {{.Name = "Burger", .Quantity = "2.000", .Total = "20"}};
  d.OrderNotes = "no onions\nwell done";
  // Fields only customer receipts print.
  d.StoreName = "Lumen";
  d.LogoImageBase64 = "aGk=";
  d.Payments = {{.Method = "Card", .Amount = "20"}};
  d.Total = "20";
  return d;
}

TEST(LayoutTest, StationTickets) {
  EXPECT_EQ(
      ticket(fullStationTicket()),
      (std::vector<std::string>{"station(Grill)", "order#(42)", "---", "ticket items(1)", "---",
                                "notes(NOTE:|no onions|well done,12,bold)", "---", "sold(12:30)"}));

  // With no station name, the name comes from the "station: grill" order type in capitals, and
  // that type then gets no section of its own. With no order number, the order ID stands in.
  ReceiptPayload d = fullStationTicket();
  d.StationName.clear();
  d.OrderNumber.clear();
  d.OrderType = "station: grill";
  // A customer name alone brings in the info section; its other three fields stay empty because
  // the ticket shows them elsewhere or not at all.
  d.CustomerName = "Jon";
  d.DuplicateBanner = " reprint ";
  EXPECT_EQ(ticket(d), (std::vector<std::string>{
                           "station(GRILL)", "duplicate(reprint)", "order#(sale-1)", "info(,,,Jon)",
                           "---", "ticket items(1)", "---",
                           "notes(NOTE:|no onions|well done,12,bold)", "---", "sold(12:30)"}));
  // An order type without the station form names no station, so the banner stays empty and the
  // type gets its own section. It sits at index 4, after the station, duplicate, order number and
  // info entries.
  d.OrderType = "Dine in";
  const std::vector<std::string> dineIn = ticket(d);
  EXPECT_EQ(dineIn[0], "station()");  // the banner prints "STATION"
  EXPECT_EQ(dineIn[4], "type(Dine in)");
}

TEST(LayoutTest, CancelTickets) {
  ReceiptPayload d = fullStationTicket();
  d.IsStationTicket = false;  // a cancel banner alone makes it a ticket
  d.CancelBanner = " cancelled ";
  d.CancelNotes = {"Customer left"};
  // The ticket helper would build a ticket for any payload, so this check is what shows that the
  // cancel banner makes the payload count as one.
  ASSERT_TRUE(d.IsPrepLayout());
  // The items are struck and the cancel notes take the place of the order notes: "no onions" is
  // still set in the payload but must not print.
  EXPECT_EQ(ticket(d),
            (std::vector<std::string>{"station(Grill)", "banner(cancelled,16)", "order#(42)", "---",
                                      "ticket items(1,struck)", "---",
                                      "notes(Customer left,10,bold)", "---", "sold(12:30)"}));
  // Without cancel notes the order notes do not come back; the block and its divider are left out.
  d.CancelNotes.clear();
  EXPECT_EQ(ticket(d),
            (std::vector<std::string>{"station(Grill)", "banner(cancelled,16)", "order#(42)", "---",
                                      "ticket items(1,struck)", "---", "sold(12:30)"}));
}

}  // namespace
}  // namespace qb::print
