/*
 * Fixes the JSON form of receipts and attributions by parsing literals, writing records and
 * comparing exact text. The cases cover the round trip, which empty keys are kept, key matching,
 * nulls, refused kinds, malformed text and escaping. Results are asserted to hold a value before
 * they are dereferenced, so a failed parse ends the test with its message instead of reading a
 * missing value.
 */
#include "internal/modules/print/receipt/receipt_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qb::print {
namespace {

using ::testing::HasSubstr;

// Every key of the document and of its records, in the written form.
constexpr std::string_view kFullDocument =
    R"({"schema_version":1,"store_id":"store-7","sale_id":"sale-42","currency":"EUR",)"
    R"("locale":"fr-FR","header_text":"Bienvenue","document_status":"Refund",)"
    R"("reprinted_at":"2026-05-01 10:30","reconstruction_note":"Rebuilt from sale data",)"
    R"("customer_fees":"1.50","balance_due":"-300.00",)"
    R"("tax_lines":[{"label":"VAT 20%","amount":"2.08","included":true},)"
    R"({"label":"City","amount":"0.10","included":false}],)"
    R"("_print":{"station_snapshot":{"quality":"brenk","order_id":"9001","payable":"12.50",)"
    R"("paid":"12.50","currency":"€","items":[{"key":"k1","name":"Soup","quantity":"1000",)"
    R"("unit_price":"3.00"}]},"store_id":"store-7","device_id":"dev-1","staff_id":"u-9",)"
    R"("staff_name":"Ada Lovelace","source":"cloud","reprint_of":"job-1","kind":"receipt",)"
    R"("cloud_job_id":"cj-5"},)"
    R"("store_name":"Café \u003cB\u0026B\u003e","store_address":"1 Rue X",)"
    R"("store_phone":"+33 1 23","logo_url":"https://example.test/logo.png",)"
    R"("logo_image_base64":"data:image/png;base64,iVBORw0KGgo=","order_id":"9001",)"
    R"("order_date":"2026-05-01 09:30","cashier_name":"Ada","customer_name":"Grace",)"
    R"("currency_symbol":"€",)"
    R"("line_items":[{"evidence_key":"k1","name":"Soup","quantity":"1,000","unit_price":"3.00",)"
    R"("total":"12.50","options":["Large","Extra bread"],"option_prices":["0.50","0"],)"
    R"("discount_amount":"0.25","unit":"kg"}],)"
    R"("subtotal":"12.50","discount_amount":"1.00","discount_label":"Staff",)"
    R"("tax_amount":"2.18","tax_label":"VAT","tax_registrations":["FR123","FR456"],)"
    R"("fulfillment_cost":"2.00","total":"12.50",)"
    R"("payments":[{"method":"Cash","amount":"10"},{"method":"Card","amount":"2.50"}],)"
    R"("amount_received":"20.00","change":"7.50","footer_text":"Merci\n\u2028à bientôt",)"
    R"("barcode_data":"ORD-9001","barcode_type":"code128",)"
    R"("digital_artifacts":[{"label":"Voucher","code_text":"ABC-123","qr_payload":"https://v.test/abc",)"
    R"("instructions":"Scan at checkout"}],)"
    R"("order_type":"Delivery","customer_brand":"Vokari","loyalty_points":"12",)"
    R"("loyalty_total":"340","promo_text":"2 for 1","feedback_url":"https://f.test",)"
    R"("feedback_label":"Tell us","is_station_ticket":true,"station_name":"Grill",)"
    R"("order_number":"A-17","duplicate_banner":"DUPLICATE","cancel_banner":"CANCELLED",)"
    R"("cancel_notes":["Reason: spilt"],"void_banner":"VOID","void_notes":["By manager"],)"
    R"("order_notes":"No onions\nExtra hot"})";

// The literal already has its keys in written order and its escapes in written form, so parsing
// and writing must give back the same bytes. A key that is dropped, moved or spelt differently on
// either side breaks the comparison. A new field needs its key added to the literal at its place
// in the order, or the round trip does not cover it.
TEST(ReceiptJsonTest, FullDocumentRoundTripsByteForByte) {
  Result<ReceiptPayload> doc = ParseReceiptPayload(kFullDocument);
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ(ToJSON(*doc), kFullDocument);

  // Amounts and quantities keep their text exactly.
  EXPECT_EQ(doc->SchemaVersion, 1);
  EXPECT_EQ(doc->BalanceDue, "-300.00");
  EXPECT_EQ(doc->LineItems.at(0).Quantity, "1,000");
  EXPECT_EQ(doc->LineItems.at(0).OptionPrices, (std::vector<std::string>{"0.50", "0"}));
  EXPECT_EQ(doc->StoreName, "Café <B&B>");
  EXPECT_EQ(doc->FooterText, "Merci\n\u2028à bientôt");
  EXPECT_TRUE(doc->IsStationTicket);
  EXPECT_TRUE(doc->TaxLines.at(0).Included);
  // Asserted first because the next line dereferences the optional.
  ASSERT_TRUE(doc->Attribution.StationSnapshot.has_value());
  EXPECT_EQ(doc->Attribution.StationSnapshot->Items.at(0).UnitPrice, "3.00");
  EXPECT_EQ(doc->Attribution.CloudJobID, "cj-5");
}

// An empty payload shows which keys survive without a value: _print stays because a plain record
// never counts as empty, and line_items and payments stay as null. The tax lines, the artifacts
// and the snapshot disappear altogether.
TEST(ReceiptJsonTest, EmptyValuesAreOmittedOrWrittenAsTheFormSays) {
  EXPECT_EQ(
      ToJSON(ReceiptPayload{}),
      R"({"_print":{"store_id":"","device_id":"","staff_id":"","staff_name":"","source":""},)"
      R"("store_name":"","order_id":"","order_date":"","cashier_name":"","currency_symbol":"",)"
      R"("line_items":null,"total":"","payments":null})");

  ReceiptPayload doc;
  doc.LineItems.emplace_back().Name = "Tea";
  doc.LineItems.back().Quantity = "1";
  // One default element makes a list non-empty, so the list is written and its record shows which
  // of its own keys are kept when empty. An empty payment still writes method and amount, while an
  // empty artifact drops qr_payload and instructions.
  doc.Payments.push_back({});
  doc.TaxLines.push_back({});
  doc.DigitalArtifacts.push_back({});
  // The snapshot is now present, so it is written although its texts are empty; payable and paid
  // are left out, but quality, order_id and currency are not.
  doc.Attribution.StationSnapshot.emplace().Items.push_back({});
  EXPECT_EQ(
      ToJSON(doc),
      R"({"tax_lines":[{"label":"","amount":"","included":false}],)"
      R"("_print":{"station_snapshot":{"quality":"","order_id":"","currency":"",)"
      R"("items":[{"key":"","name":"","quantity":""}]},)"
      R"("store_id":"","device_id":"","staff_id":"","staff_name":"","source":""},)"
      R"("store_name":"","order_id":"","order_date":"","cashier_name":"","currency_symbol":"",)"
      R"("line_items":[{"name":"Tea","quantity":"1","unit_price":"","total":""}],)"
      R"("total":"","payments":[{"method":"","amount":""}],)"
      R"("digital_artifacts":[{"label":"","code_text":""}]})");
}

TEST(ReceiptJsonTest, KeysMatchWithoutRegardToCase) {
  struct Case {
    std::string json;
    std::string want;
  };
  // Folding covers case only: the last row shows that a missing letter, an extra letter or a
  // missing underscore makes a key unknown, which leaves the name empty and is no error.
  const Case cases[] = {
      {R"({"store_name":"A"})", "A"},
      {R"({"STORE_NAME":"A"})", "A"},
      {R"({"Store_Name":"A"})", "A"},
      {"{\"\xC5\xBFtore_name\":\"A\"}", "A"},           // U+017F folds to s
      {R"({"store_name":"A","STORE_NAME":"B"})", "B"},  // the last one wins
      {R"({"store_nam":"A","store_names":"B","storename":"C"})", ""},
  };
  for (const Case& c : cases) {
    Result<ReceiptPayload> doc = ParseReceiptPayload(c.json);
    ASSERT_TRUE(doc) << c.json << ": " << doc.error().Message();
    EXPECT_EQ(doc->StoreName, c.want) << c.json;
  }

  // Folding holds at every depth, from _PRINT down to Unit_Price inside ITEMS, and unknown keys
  // are skipped with whatever they hold, nested lists and objects included.
  Result<ReceiptPayload> nested = ParseReceiptPayload(
      R"({"_PRINT":{"Kind":"price_tag","STATION_SNAPSHOT":{"ITEMS":[{"Unit_Price":"2"}]}},)"
      R"("Line_Items":[{"NAME":"Tea","unknown":[1,{"x":null}]}],"Is_Station_Ticket":true,"extra":{}})");
  ASSERT_TRUE(nested) << nested.error().Message();
  EXPECT_EQ(nested->Attribution.Kind, "price_tag");
  EXPECT_EQ(nested->Attribution.StationSnapshot->Items.at(0).UnitPrice, "2");
  EXPECT_EQ(nested->LineItems.at(0).Name, "Tea");
  EXPECT_TRUE(nested->IsStationTicket);
}

// Null is accepted for a text, a record, a list, a boolean and an integer alike.
TEST(ReceiptJsonTest, NullLeavesFieldsEmpty) {
  Result<ReceiptPayload> doc = ParseReceiptPayload(
      R"({"store_name":null,"_print":null,"line_items":[null],"payments":null,)"
      R"("is_station_ticket":null,"schema_version":null,"tax_registrations":["a",null]})");
  ASSERT_TRUE(doc) << doc.error().Message();
  ReceiptPayload want;
  // A null inside a list still takes up its place: [null] gives one default line item, not an
  // empty list.
  want.LineItems.emplace_back();
  want.TaxRegistrations = {"a", ""};
  EXPECT_EQ(*doc, want);

  Result<ReceiptPayload> none = ParseReceiptPayload("null");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, ReceiptPayload{});

  // Members apply in document order, so {} first creates the snapshot and the null after it
  // removes it again.
  Result<ReceiptPayload> cleared =
      ParseReceiptPayload(R"({"_print":{"station_snapshot":{},"station_snapshot":null}})");
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->Attribution.StationSnapshot.has_value());
}

TEST(ReceiptJsonTest, RefusesValuesOfTheWrongKind) {
  struct Case {
    std::string json;
    std::string error;
  };
  // Messages start with the path of the offending value, list index included, except for a wrong
  // root, which has no path. A number is quoted as it was written, so 1.0 and 1e2 are refused even
  // though their values are whole. 9223372036854775808 is one more than the largest 64-bit signed
  // integer.
  const Case cases[] = {
      {R"({"total":12.50})", "total: cannot read a number as text"},
      {R"({"line_items":[{},{"quantity":2}]})",
       "line_items[1].quantity: cannot read a number as text"},
      {R"({"is_station_ticket":"true"})", "is_station_ticket: cannot read a string as a boolean"},
      {R"({"schema_version":"1"})", "schema_version: cannot read a string as an integer"},
      {R"({"schema_version":1.0})", "schema_version: cannot read the number 1.0 as an integer"},
      {R"({"schema_version":1e2})", "schema_version: cannot read the number 1e2 as an integer"},
      {R"({"schema_version":9223372036854775808})",
       "schema_version: cannot read the number 9223372036854775808 as an integer"},
      {R"({"payments":{}})", "payments: cannot read an object as a list"},
      {R"({"_print":{"station_snapshot":[]}})",
       "_print.station_snapshot: cannot read an array as an object"},
      {R"([])", "cannot read an array as a receipt document"},
  };
  for (const Case& c : cases) {
    Result<ReceiptPayload> doc = ParseReceiptPayload(c.json);
    ASSERT_FALSE(doc) << c.json;
    EXPECT_EQ(doc.error().Message(), c.error);
  }
}

TEST(ReceiptJsonTest, RefusesMalformedJson) {
  // In turn: no value at all, an object never closed, text after the end of the document, and a
  // number with a leading zero, which JSON forbids.
  for (const std::string_view json : {"", "{", R"({"store_name":"A"} x)", R"({"a":01})"}) {
    Result<ReceiptPayload> doc = ParseReceiptPayload(json);
    ASSERT_FALSE(doc) << json;
    EXPECT_THAT(doc.error().Message(), HasSubstr("parse error")) << json;
  }
  // The lists sit under a key that the receipt does not know, so the depth limit must act while
  // parsing, before unknown keys are skipped. The brackets are balanced, which leaves the depth as
  // the only thing wrong.
  const std::string deep = std::string(10001, '[') + std::string(10001, ']');
  Result<ReceiptPayload> doc = ParseReceiptPayload(R"({"x":)" + deep + "}");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().Message(), "exceeded max depth");
}

// Quotes, backslashes and control characters must be escaped, while \x7f, accented letters, the
// euro sign and the emoji go out as they are. The expected text splits around \x7f because a raw
// string literal cannot spell it as an escape.
TEST(ReceiptJsonTest, EscapesTextAsThePeersDo) {
  ReceiptPayload doc;
  doc.StoreName = "a\"b\\c\b\f\n\r\t\x01\x1f\x7f</x>&\u2028\u2029é€😀/";
  doc.OrderID = "bad\xC3(\xE2\x82\xFF";  // ill-formed UTF-8
  const std::string json = ToJSON(doc);
  EXPECT_THAT(json, HasSubstr(R"("store_name":"a\"b\\c\b\f\n\r\t\u0001\u001f)"
                              "\x7f"
                              R"(\u003c/x\u003e\u0026\u2028\u2029é€😀/")"));
  EXPECT_THAT(json, HasSubstr(R"("order_id":"bad\ufffd(\ufffd\ufffd\ufffd")"));

  // Ill-formed input reads as U+FFFD, one per stray byte.
  Result<ReceiptPayload> read = ParseReceiptPayload("{\"store_name\":\"x\xE2\x82y\xFF\"}");
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->StoreName, "x\uFFFD\uFFFDy\uFFFD");
  Result<ReceiptPayload> back = ParseReceiptPayload(json);
  ASSERT_TRUE(back) << back.error().Message();
  // Only the store name is compared, since the ill-formed bytes of the order ID were already
  // replaced on writing and cannot come back.
  EXPECT_EQ(back->StoreName, doc.StoreName);
}

// The empty staff_id and staff_name must be written, while the empty reprint_of, cloud_job_id and
// absent snapshot must not, so the short literal round-trips exactly. An empty object is a valid
// attribution, but a string is refused.
TEST(ReceiptJsonTest, AttributionStandsAlone) {
  const std::string_view json =
      R"({"store_id":"s","device_id":"d","staff_id":"","staff_name":"","source":"local","kind":"reprint"})";
  Result<Attribution> attribution = ParseAttribution(json);
  ASSERT_TRUE(attribution) << attribution.error().Message();
  EXPECT_EQ(attribution->Kind, "reprint");
  EXPECT_EQ(ToJSON(*attribution), json);
  EXPECT_EQ(ParseAttribution("{}").value(), Attribution{});
  EXPECT_FALSE(ParseAttribution(R"("x")"));
}

}  // namespace
}  // namespace qb::print
