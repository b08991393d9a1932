/*
 * Checks the rules that the receipt document computes from its own fields: layout, validation,
 * note lines, station evidence and order reference. Two builders give documents that pass
 * validation, and the validation cases change a few fields from there, so that an expected message
 * can be traced to those changes. Most other cases are tables whose failure output names the row
 * or its input.
 */
#include "internal/modules/print/receipt/receipt_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::print {
namespace {

// The total may be left out because lines on a station ticket need none.
ReceiptLineItem Line(std::string name, std::string quantity, std::string total = "") {
  ReceiptLineItem item;
  item.Name = std::move(name);
  item.Quantity = std::move(quantity);
  item.Total = std::move(total);
  return item;
}

// A station ticket that passes validation: no currency, totals or payments.
ReceiptPayload StationTicket() {
  ReceiptPayload doc;
  doc.StoreName = "Shop";
  doc.OrderID = "9001";
  doc.OrderDate = "2026-05-01 10:30";
  doc.LineItems = {Line("Tea", "1")};
  doc.IsStationTicket = true;
  return doc;
}

// A customer receipt that passes validation.
ReceiptPayload CustomerReceipt() {
  // Starts from the station ticket and adds what a customer receipt needs on top: a currency, line
  // totals and a document total. A field added to the ticket builder therefore reaches both kinds.
  ReceiptPayload doc = StationTicket();
  doc.IsStationTicket = false;
  doc.CurrencySymbol = "€";
  doc.LineItems = {Line("Tea", "1", "2.50")};
  doc.Total = "2.50";
  return doc;
}

ReceiptPayload WithNotes(std::string notes) {
  ReceiptPayload doc;
  doc.OrderNotes = std::move(notes);
  return doc;
}

// An empty string stands for a document that passes, which lets a table hold passing and failing
// cases in one column.
std::string ValidationError(const ReceiptPayload& doc) {
  const Status status = doc.Validate();
  return status ? std::string() : status.error().Message();
}

TEST(ReceiptPayloadTest, PrepLayoutIsAStationTicketOrANonBlankCancelBanner) {
  struct Case {
    bool stationTicket;
    std::string cancelBanner;
    bool want;
  };
  // U+00A0, the no-break space, counts as blank along with the tab. The last row shows that the
  // flag is enough by itself, whatever the banner holds.
  const Case cases[] = {
      {false, "", false},    {true, "", true},           {false, "CANCELLED", true},
      {false, "   ", false}, {false, "\u00A0\t", false}, {true, "  ", true},
  };
  for (const Case& c : cases) {
    ReceiptPayload doc;
    doc.IsStationTicket = c.stationTicket;
    doc.CancelBanner = c.cancelBanner;
    EXPECT_EQ(doc.IsPrepLayout(), c.want) << c.stationTicket << " '" << c.cancelBanner << "'";
  }
}

// The whole text is compared, so both the order of the problems and their separators are fixed.
TEST(ReceiptPayloadTest, ValidateListsEveryProblemInOrder) {
  EXPECT_EQ(ValidationError(ReceiptPayload{}),
            "receipt payload validation: store_name is required; order_id is required; "
            "order_date is required; currency_symbol is required; line_items must not be empty; "
            "total is required");

  ReceiptPayload lines = CustomerReceipt();
  lines.StoreName = " \t";
  // The first line is valid and must add nothing, and the others are named by their zero-based
  // index. The second fails on name, quantity and total; the third has a name and fails on the
  // other two.
  lines.LineItems = {Line("Tea", "1", "1"), Line(" ", "0", " "), Line("Cake", "")};
  // The barcode type is matched with regard to case, so "QR" is refused although "qr" is accepted.
  lines.BarcodeType = "QR";
  // One character over the limit: 100 KB is 100 * 1024 = 102400, counted on the encoded text and
  // not on the decoded image.
  lines.LogoImageBase64 = std::string(102401, 'A');
  EXPECT_EQ(ValidationError(lines),
            "receipt payload validation: store_name is required; line_items[1].name is required; "
            "line_items[1].quantity must be > 0; line_items[1].total is required; "
            "line_items[2].quantity must be > 0; line_items[2].total is required; "
            "barcode_type must be 'qr' or 'code128'; logo_image_base64 must not exceed 100 KB");
}

TEST(ReceiptPayloadTest, ValidateFollowsTheLayout) {
  struct Case {
    std::string name;
    ReceiptPayload doc;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"customer receipt", CustomerReceipt(), ""});
  cases.push_back({"station ticket", StationTicket(), ""});
  {
    // The banner alone must lift the price requirements, so the station flag is cleared first.
    // Blanking the banner then brings back the demands for a currency, line totals and a total.
    ReceiptPayload cancel = StationTicket();
    cancel.IsStationTicket = false;
    cancel.CancelBanner = "CANCELLED";
    cases.push_back({"cancel ticket", cancel, ""});
    cancel.CancelBanner = "  ";
    cases.push_back({"blank cancel banner", cancel,
                     "receipt payload validation: currency_symbol is required; "
                     "line_items[0].total is required; total is required"});
  }
  {
    // Either the symbol or the code satisfies the currency requirement.
    ReceiptPayload currencyCode = CustomerReceipt();
    currencyCode.CurrencySymbol = "";
    currencyCode.Currency = "EUR";
    cases.push_back({"currency code instead of symbol", currencyCode, ""});
  }
  {
    // A void banner lifts the demand for line totals only; the document total is still required,
    // and a blank one counts as missing.
    ReceiptPayload voidSlip = CustomerReceipt();
    voidSlip.VoidBanner = "VOID";
    voidSlip.LineItems[0].Total = "";
    cases.push_back({"void slip without line totals", voidSlip, ""});
    voidSlip.Total = " ";
    cases.push_back(
        {"void slip without total", voidSlip, "receipt payload validation: total is required"});
  }
  for (const std::string quantity : {"0.0", "-1", " 0", "1,000"}) {
    ReceiptPayload doc = StationTicket();
    doc.LineItems[0].Quantity = quantity;
    cases.push_back({"quantity " + quantity, doc, ""});
  }
  for (const std::string barcode : {"", "qr", "code128"}) {
    ReceiptPayload doc = CustomerReceipt();
    doc.BarcodeType = barcode;
    cases.push_back({"barcode type " + barcode, doc, ""});
  }
  {
    ReceiptPayload logo = CustomerReceipt();
    // Exactly 102400 characters still pass; the test above has the first length that fails.
    logo.LogoImageBase64 = std::string(102400, 'A');
    cases.push_back({"logo at the limit", logo, ""});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(ValidationError(c.doc), c.error) << c.name;
  }
}

TEST(ReceiptPayloadTest, OrderNoteLines) {
  // 25 notes of which the 8th, 16th and 24th are blank: 22 left, 20 kept.
  std::string many;
  std::vector<std::string> manyLines;
  for (int i = 1; i <= 25; ++i) {
    const bool blank = i % 8 == 0;
    many += (blank ? std::string("  ") : "note " + std::to_string(i)) + "\n";
    // Blank notes take no place among the 20, so the last one kept is note 22: notes 8 and 16 are
    // skipped before it.
    if (!blank && manyLines.size() < 20) manyLines.push_back("note " + std::to_string(i));
  }
  // Two notes remain after the twentieth, so the mark is added to the last kept line and does not
  // become a line of its own.
  manyLines.back() += " …";

  std::string exactly20;
  std::vector<std::string> exactly20Lines;
  for (int i = 0; i < 20; ++i) {
    // The doubled line feed leaves a blank line after the twentieth note. Only a further note that
    // is not blank may add the mark, so none is expected here.
    exactly20 += "n" + std::to_string(i) + "\n\n";
    exactly20Lines.push_back("n" + std::to_string(i));
  }

  std::string replaced200;
  for (int i = 0; i < 200; ++i) replaced200 += "\uFFFD";

  struct Case {
    std::string name;
    std::string notes;
    std::vector<std::string> want;
  };
  // The limit counts characters, not bytes: 199 x and a two-byte é make 200, so only the z is cut.
  // With 198 x the text is exactly 200 characters long and gains no mark.
  const std::vector<Case> cases = {
      {"none", "", {}},
      {"only blank", " \n\t\n\r\n", {}},
      {"trimmed, blank skipped", "  No onions \r\n\n\u3000Extra hot\n", {"No onions", "Extra hot"}},
      {"25 lines, 3 blank", many, manyLines},
      {"exactly 20", exactly20, exactly20Lines},
      {"201 characters", std::string(199, 'x') + "éz", {std::string(199, 'x') + "é…"}},
      {"200 characters", std::string(198, 'x') + "éz", {std::string(198, 'x') + "éz"}},
      {"stray bytes count as characters", std::string(200, '\xFF') + "z", {replaced200 + "…"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithNotes(c.notes).OrderNoteLines(), c.want) << c.name;
  }
}

// The total becomes the payable amount unchanged, while the quantity loses its thousands
// separator: "1,000" turns into "1000". Without payments the paid amount stays empty.
TEST(ReceiptPayloadTest, StationEvidenceCopiesTheTicket) {
  ReceiptPayload doc = StationTicket();
  doc.Total = "12.5";
  doc.CurrencySymbol = "₦";
  doc.LineItems = {Line("Rice", "1,000", "9"), Line("Tea", "2")};
  doc.LineItems[0].EvidenceKey = "k1";
  doc.LineItems[0].UnitPrice = "3.00";
  const StationSnapshot snapshot = doc.StationEvidence();
  EXPECT_EQ(snapshot.Quality, "brenk");
  EXPECT_EQ(snapshot.OrderID, "9001");
  EXPECT_EQ(snapshot.Payable, "12.5");
  EXPECT_EQ(snapshot.Paid, "");
  EXPECT_EQ(snapshot.Currency, "₦");
  EXPECT_EQ(snapshot.Items, (std::vector<StationEvidenceLine>{{"k1", "Rice", "1000", "3.00"},
                                                              {"", "Tea", "2", ""}}));
}

TEST(ReceiptPayloadTest, StationEvidencePaidIsTheSumInCents) {
  struct Case {
    std::vector<std::string> amounts;
    std::string paid;
  };
  // A single unreadable amount empties the whole sum, so "1500" with "abc" gives no partial
  // figure. Rounding goes half away from zero: 10.125 - 0.12 = 10.005 becomes 10.01, and -0.005
  // becomes -0.01. A result that rounds to zero loses its sign, as -0.001 shows. The last row
  // carries through twenty nines, beyond what a 64-bit integer holds.
  const Case cases[] = {
      {{}, ""},
      {{"1500", "250.5"}, "1750.50"},
      {{"1500", "abc"}, ""},
      {{"1500", ""}, ""},
      {{"1,500"}, ""},
      {{" 1"}, ""},
      {{"1.2.3"}, ""},
      {{"-"}, ""},
      {{"1e2"}, ""},  // plain digits only, exponents are no tender amount
      {{"1500", "2.5E1"}, ""},
      {{"0.005"}, "0.01"},
      {{"0.09", "007", "0"}, "7.09"},
      {{"-0.005"}, "-0.01"},
      {{"0.0049999"}, "0.00"},
      {{"-0.001"}, "0.00"},
      {{"10.125", "-0.12"}, "10.01"},
      {{"+.5", "5."}, "5.50"},
      {{"99999999999999999999.995"}, "100000000000000000000.00"},
  };
  for (const Case& c : cases) {
    ReceiptPayload doc = StationTicket();
    for (const std::string& amount : c.amounts) doc.Payments.push_back({"Cash", amount});
    EXPECT_EQ(doc.StationEvidence().Paid, c.paid) << ::testing::PrintToString(c.amounts);
  }
}

TEST(ReceiptPayloadTest, OrderReferenceIsTheFirstOfNumberAndIDThatIsNotBlank) {
  struct Case {
    std::string number, id, reference;
  };
  // Blankness is judged on the trimmed text, but the result keeps its spaces, as " A-17 " does.
  const Case cases[] = {
      {" A-17 ", "9001", " A-17 "},  // unchanged
      {" \u00a0", "9001", "9001"},   // Unicode white space counts as blank
      {"", " \t", ""},
  };
  for (const Case& c : cases) {
    ReceiptPayload doc;
    doc.OrderNumber = c.number;
    doc.OrderID = c.id;
    EXPECT_EQ(doc.OrderReference(), c.reference) << c.number << "|" << c.id;
  }
}

}  // namespace
}  // namespace qb::print
