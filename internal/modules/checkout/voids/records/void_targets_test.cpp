/*
 * Checks how void targets are classified, stored, read back and built from orders, offline
 * captures and tabs, and whether the till can tell that a sale already reached a kitchen station.
 * The first tests work on values in memory. Those on the fixture use a real database with
 * catalogue rows, an offline order repository and a print spooler, so they also exercise the
 * queries. Expected values are written as exact text, because trailing zeros and rounding are part
 * of what the void dialog and slip show.
 */
#include "internal/modules/checkout/voids/records/void_targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "internal/jsonx/document.h"
#include "internal/modules/checkout/orders/order_time.h"
#include "internal/modules/checkout/testing/times.h"
#include "internal/modules/checkout/voids/requests/void_slip.h"
#include "internal/modules/checkout/voids/records/void_station_sent.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/checkout/testing/void_fixture.h"

namespace qb::checkout {
namespace {

using ::testing::ElementsAre;

using testing::At;

// Shared by the order and offline tests. Ids 1 and 2 resolve to codes that classify as cash and
// card; the offline test uses an id outside this list for an unknown method.
std::vector<PaymentMethod> Methods() {
  return {PaymentMethod{.ID = 1, .Name = "Cash", .Type = {.Code = "CASH"}},
          PaymentMethod{.ID = 2, .Name = "POS", .Type = {.Code = "pos"}},
          PaymentMethod{.ID = 3, .Name = "Voucher", .Type = {.Code = "voucher"}}};
}

// Each row is code, name and wanted class. Rows with both texts show which one decides: "voucher"
// with the name "Cash" stays other, while "--" holds no word and lets "Mobile wallet" decide.
TEST(VoidTargetTest, ClassifiesPaymentMethods) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"CASH", "", "cash"},           {"app-cash", "Cash", "other"},     {"Store Credit", "", "store_credit"},
      {"app_credit", "", "wallet"},   {"bank-transfer", "", "transfer"}, {"POS", "", "card"},
      {"giftcard", "Card", "other"},  {"voucher", "Cash", "other"},      {"", "Cash", "cash"},
      {"--", "Mobile wallet", "wallet"}, {"", "", "other"},            {"stripe_terminal", "", "card"},
      {"bank", "", "transfer"},       {"cash_wallet", "", "cash"},
  };
  // The failure message prints code and name, since the loop's line is the same for all rows.
  for (auto [code, name, want] : cases) EXPECT_EQ(ClassifyPaymentMethod(code, name), want) << code << "/" << name;
}

// One target serves the storage and the sum checks, so its payments mix paid, unpaid, unreadable
// and non-cash amounts.
TEST(VoidTargetTest, StoredFormRoundTripsAndSums) {
  VoidTarget target{.AnalyticsActor = {.UserID = "u"}, .OrderNumber = "A-1", .CreatedAt = At("2026-03-01T10:00:00.25Z"),
                    .Status = " Refunded ", .Total = "20",
                    .Items = {{.Name = "Tea", .Quantity = "1"}, {.Name = "Cake", .Quantity = "2", .StationID = "k"}},
                    .Payments = {{.Method = "cash", .Amount = "10.5", .Paid = true},
                                 {.Method = "cash", .Amount = "oops", .Paid = true},
                                 {.Method = "cash", .Amount = "3", .Paid = false},
                                 {.Method = "card", .Amount = "5", .Paid = true}}};
  std::string stored = EncodeVoidTarget(target);
  // The quarter second must survive storage, or the decoded target would not equal the original.
  EXPECT_THAT(stored, ::testing::HasSubstr(R"("CreatedAt":"2026-03-01T10:00:00.25Z")"));
  // The closing brace right after the quantity proves that the empty optional fields were left
  // out.
  EXPECT_THAT(stored, ::testing::HasSubstr(R"({"name":"Tea","quantity":"1"})"));
  EXPECT_EQ(*DecodeVoidTarget(stored), target);
  // A target with no known time must store and come back as zero, not as the moment of encoding.
  EXPECT_THAT(EncodeVoidTarget(VoidTarget{}), ::testing::HasSubstr(R"("CreatedAt":"0001-01-01T00:00:00Z")"));
  EXPECT_EQ(*DecodeVoidTarget(EncodeVoidTarget(VoidTarget{})), VoidTarget{});
  // Only the first payment counts: "oops" is no decimal, the 3 is unpaid and the 5 is by card.
  EXPECT_EQ(target.CashToReturn().String(), "10.5");
  // The unreadable cash amount is still a paid payment, so the count is three although the cash
  // sum skips it.
  EXPECT_EQ(target.PaidPayments().size(), 3u);
  EXPECT_TRUE(target.IsClosed());
}

// A time with an offset is brought to UTC, so 10:00 at +01:00 is 09:00Z; a time without a zone is
// read as UTC. Text that is no time gives the zero value that the target uses for unknown.
TEST(VoidTargetTest, ReadsOrderTimes) {
  EXPECT_EQ(parseOrderTime(" 2026-03-01T10:00:00.5+01:00 "), At("2026-03-01T09:00:00.5Z"));
  EXPECT_EQ(parseOrderTime("2026-03-01T10:00:00Z"), At("2026-03-01T10:00:00Z"));
  EXPECT_EQ(parseOrderTime("2026-03-01T10:00:00.123456"), At("2026-03-01T10:00:00.123456Z"));
  EXPECT_EQ(parseOrderTime("2026-03-01T10:00:00"), At("2026-03-01T10:00:00Z"));
  EXPECT_EQ(parseOrderTime("yesterday"), std::chrono::system_clock::time_point{});
  EXPECT_EQ(parseOrderTime(""), std::chrono::system_clock::time_point{});
}

// The JSON mixes numbers and strings for the same kind of field, and leaves out a product, a
// payment method and a status, to show what the target holds in each case.
TEST(VoidTargetTest, FromAnOrderDetail) {
  auto document = jsonx::Parse(R"({
    "id": 501, "order_number": "A-12", "status": "completed", "total_price": "25.00", "total_price_currency": " ",
    "created_at": "2026-03-01T10:00:00Z", "client_request_id": "ref-1", "created_by": {"id": 7},
    "source_system": " Internal ",
    "cart": {"items": [{"product": {"id": 1234567, "name": "Tea"}, "quantity": 2, "item_price": "5.00", "subtotal": "10.00"},
                       {"quantity": "1.5", "item_price": "10.00", "subtotal": "15.00"}]},
    "payments": [{"id": 1234567, "payment_method": {"id": 1, "name": "Cash"}, "amount": "10.00", "status": "PAID"},
                 {"id": "88.0", "payment_method": {"id": 2.0, "name": "Card machine"}, "amount": "15.00", "status": "pending"},
                 {"amount": "1"}]
  })");
  // Must be an ASSERT: the document is dereferenced below, and the message tells where parsing
  // stopped.
  ASSERT_TRUE(document) << document.error().Message();
  OrderDetail detail;
  auto read = ReadOrderDetail(document->Root(), detail);
  ASSERT_TRUE(read) << read.error().Message();
  VoidTarget target = VoidTargetFromDetail(detail, Methods(), "NGN");
  EXPECT_EQ(target.OrderID, "501");
  EXPECT_EQ(target.OrderNumber, "A-12");
  // The order's currency is a single space, which counts as blank, so the store's is used.
  EXPECT_EQ(target.Currency, "NGN");
  EXPECT_EQ(target.StationRef, "client:ref-1");
  EXPECT_EQ(target.CreatedByID, "7");
  EXPECT_EQ(target.CreatedAt, At("2026-03-01T10:00:00Z"));
  // The source is " Internal " with spaces and a capital, and must still not count as a
  // marketplace.
  EXPECT_FALSE(target.Marketplace);
  ASSERT_EQ(target.Items.size(), 2u);
  EXPECT_EQ(target.Items[0], (VoidItem{.Name = "Tea", .Quantity = "2", .UnitPrice = "5.00", .Total = "10.00",
                                       .ProductID = "1234567"}));
  // The second line has no product, so the name falls back to "Unknown".
  EXPECT_EQ(target.Items[1].Name, "Unknown");
  EXPECT_EQ(target.Items[1].Quantity, "1.5");
  ASSERT_EQ(target.Payments.size(), 3u);
  // The large numeric id must come out as "1234567" and not in exponent form; the status "PAID"
  // counts as paid.
  EXPECT_EQ(target.Payments[0], (VoidPayment{.ID = "1234567", .Method = "cash", .Name = "Cash", .Amount = "10.00", .Paid = true}));
  // Id "88.0" becomes "88", and method id 2.0 finds the method with code "pos", which gives card.
  // A pending payment stays unpaid.
  EXPECT_EQ(target.Payments[1], (VoidPayment{.ID = "88", .Method = "card", .Name = "Card machine", .Amount = "15.00"}));
  // The third payment carries nothing but an amount, so there is neither a code nor a usable name
  // and the class is other.
  EXPECT_EQ(target.Payments[2].Name, "Unknown");
  EXPECT_EQ(target.Payments[2].Method, "other");

  // The same detail is changed step by step to show the order of choice: its own currency, then
  // the store's, then empty when both are blank.
  detail.TotalPriceCurrency = "GHS";
  EXPECT_EQ(VoidTargetFromDetail(detail, Methods(), "NGN").Currency, "GHS");
  detail.TotalPriceCurrency = "";
  EXPECT_EQ(VoidTargetFromDetail(detail, Methods(), "  ").Currency, "");
  // Any store currency would do here; this check is about the source alone.
  detail.SourceSystem = "chowdeck";
  EXPECT_TRUE(VoidTargetFromDetail(detail, Methods(), "").Marketplace);
}

// The payments add up to 7,740, so the target must total that and not the bare price of 7,200;
// otherwise the slip's total would disagree with its return lines.
TEST(VoidTargetTest, APlacedOrderTotalsWhatItsReceiptShowedPaid) {
  struct Case {
    const char *tax, *inclusive, *fees, *total;
  };
  // The order's price is 7,200; its payments 3,000 cash and 4,740 card.
  auto document = jsonx::Parse(R"({
    "id": 77, "order_number": "A-77", "status": "completed", "total_price": "7200.00",
    "payments": [{"id": 1, "payment_method": {"id": 1, "name": "Cash"}, "amount": "3000.00", "status": "paid"},
                 {"id": 2, "payment_method": {"id": 2, "name": "POS"}, "amount": "4740.00", "status": "paid"}]
  })");
  ASSERT_TRUE(document) << document.error().Message();
  OrderDetail detail;
  ASSERT_TRUE(ReadOrderDetail(document->Root(), detail));
  // Three ways to the same sum: 7,200 + 540; 7,200 + 640 with 100 of that tax already in the
  // price; and 7,200 + 440 + 100 in fees. The empty texts show that a missing amount counts as
  // zero.
  for (const Case& c : std::vector<Case>{{"540.00", "0.00", "0.00", "7740"},
                                         {"640.00", "100.00", "", "7740"},
                                         {"440.00", "", "100.00", "7740"}}) {
    detail.TaxTotal = c.tax;
    detail.TaxInclusiveTotal = c.inclusive;
    detail.CustomerTotalFees = c.fees;
    VoidTarget target = VoidTargetFromDetail(detail, Methods(), "NGN");
    EXPECT_EQ(target.Total, c.total) << c.tax << " " << c.inclusive << " " << c.fees;
    // The target goes through a synced record to the slip, so the check covers what is printed and
    // not just the target.
    VoidRecord record{.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .OrderID = "77", .Phase = "synced",
                      .Status = "completed", .Target = target};
    print::ReceiptPayload slip = slipPayload(record, {.Currency = "NGN"});
    EXPECT_EQ(slip.Total, c.total);
    // The cash and card amounts stay on separate lines, and together they make the slip's total.
    EXPECT_THAT(slip.VoidNotes, ::testing::Contains("Return cash: ₦3,000.00"));
    EXPECT_THAT(slip.VoidNotes, ::testing::Contains("Refund to card: ₦4,740.00"));
  }
}

// Adds a small catalogue and helpers for captures and station tickets to the void database
// fixture. A test that calls Captured must first point repo_ at the open database.
class VoidTargetStoreTest : public testing::VoidDatabaseTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the insert below needs its open database.
    VoidDatabaseTest::SetUp();
    // p1 has a name and p2 an empty one; p9, used in the tests, is left out on purpose to stand
    // for an unknown product.
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO checkout_products (product_id, name) VALUES ('p1', 'Jollof'), ('p2', '')"));
  }

  // Enqueues the sale and returns the stored row, so that fields the repository fills in, such as
  // the id MarkSynced needs, are present. If the row cannot be read back, the order that was
  // passed in is returned.
  offline_orders::OfflineOrder Captured(std::string key, std::string payload) {
    offline_orders::OfflineOrder order{.IdempotencyKey = std::move(key), .LocalRef = "OFFLINE-1A2B", .StoreID = "s",
                                       .Payload = std::move(payload)};
    EXPECT_TRUE(repo_.Enqueue(ctx_, order));
    auto stored = repo_.GetByIdempotencyKey(ctx_, order.IdempotencyKey.empty() ? "none" : order.IdempotencyKey);
    return stored && *stored ? **stored : order;
  }

  // Submits a station-ticket receipt job whose idempotency key is the given text. The payload's
  // order number is a fixed "x", so a match in the tests must come from the key.
  void StationTicket(const std::string& key) {
    print::ReceiptSubmitRequest request;
    request.IdempotencyKey = key;
    request.Payload.IsStationTicket = true;
    request.Payload.OrderNumber = "x";
    ASSERT_TRUE(spooler_->Submit(ctx_, request));
  }

  // Holds no database until a test assigns one.
  offline_orders::Repo repo_{nullptr};
};

// Follows one capture before and after its sync, then a capture whose body cannot be parsed.
TEST_F(VoidTargetStoreTest, FromAnOfflineSaleSyncedAndNot) {
  repo_ = offline_orders::Repo(db_);
  // The three lines differ on purpose: p1 is complete, p2 has no quantity and an unreadable price,
  // and p9 is not in the catalogue. Payment method 42 is not among Methods().
  auto order = Captured("key-1", R"({"cart_items": [{"product_id": "p1", "quantity": "2", "item_price": "2.50"},
                                                    {"product_id": "p2", "item_price": "x"},
                                                    {"product_id": "p9", "quantity": "1.5", "item_price": "4"}],
                                     "payment": {"payment_methods": [{"payment_method_id": 1, "amount": "5"},
                                                                     {"payment_method_id": 42, "amount": "6.005"}]},
                                     "idempotency_key": "key-1", "acting_cashier_email": "ada@example.com"})");
  VoidTarget target = voidTargetFromOffline(ctx_, db_.get(), order, Methods(), "NGN");
  EXPECT_EQ(target.OrderNumber, "OFFLINE-1A2B");
  // Before the sync there is no backend id, and the number is the local reference.
  EXPECT_EQ(target.OrderID, "");
  EXPECT_EQ(target.OfflineKey, "key-1");
  EXPECT_EQ(target.StationRef, "client:key-1");
  EXPECT_EQ(target.CreatedByEmail, "ada@example.com");
  EXPECT_EQ(target.CreatedAt, order.CreatedAt);
  EXPECT_EQ(target.Currency, "NGN");
  // p2 keeps its price text "x" but gets no total; its missing quantity shows as "1". p9 is priced
  // without a name: 1.5 at 4 gives "6.00".
  EXPECT_THAT(target.Items, ElementsAre(VoidItem{.Name = "Jollof", .Quantity = "2", .UnitPrice = "2.50", .Total = "5.00", .ProductID = "p1"},
                                        VoidItem{.Name = "Item", .Quantity = "1", .UnitPrice = "x", .ProductID = "p2"},
                                        VoidItem{.Name = "Item", .Quantity = "1.5", .UnitPrice = "4", .Total = "6.00", .ProductID = "p9"}));
  // Amounts keep the text of the body, "6.005" included; rounding is left to the total.
  EXPECT_THAT(target.Payments,
              ElementsAre(VoidPayment{.ID = "local-0", .Method = "cash", .Name = "Cash", .Amount = "5", .Paid = true},
                          VoidPayment{.ID = "local-1", .Method = "other", .Name = "Payment", .Amount = "6.005", .Paid = true}));
  // 5 + 6.005 is 11.005, which rounds up to 11.01.
  EXPECT_EQ(target.Total, "11.01");

  // Synced with an id but an empty order number, so the id must appear while the local reference
  // stays as the number.
  ASSERT_TRUE(repo_.MarkSynced(ctx_, order.ID, "o-77", "", false));
  auto synced = repo_.GetByIdempotencyKey(ctx_, "key-1");
  // Both levels are checked because the lookup can fail or can succeed without finding a row;
  // **synced needs both.
  ASSERT_TRUE(synced && *synced);
  VoidTarget after = voidTargetFromOffline(ctx_, db_.get(), **synced, Methods(), "NGN");
  EXPECT_EQ(after.OrderID, "o-77");
  EXPECT_EQ(after.OrderNumber, "OFFLINE-1A2B");

  // Not enqueued, since only the builder's handling of a broken payload matters here.
  offline_orders::OfflineOrder damaged{.LocalRef = "OFFLINE-2", .Payload = "{broken"};
  VoidTarget empty = voidTargetFromOffline(ctx_, db_.get(), damaged, Methods(), "NGN");
  EXPECT_TRUE(empty.Items.empty());
  // With no payments read, the total is a formatted zero, not an empty text.
  EXPECT_EQ(empty.Total, "0.00");
}

// Tea has a line discount, the tab has a coupon, and the payable amount is passed in, so the three
// kinds of reduction can be told apart in the result.
TEST_F(VoidTargetStoreTest, FromAnOpenTab) {
  CartItem tea{.ProductID = "p1", .Name = "Tea", .UnitPrice = *decimal::Decimal::Parse("2.5"),
               .Quantity = *decimal::Decimal::Parse("2.000"), .DiscountAmt = *decimal::Decimal::Parse("1")};
  CartItem soup{.ProductID = "p2", .Name = "Soup", .UnitPrice = *decimal::Decimal::Parse("4"),
                .Quantity = *decimal::Decimal::Parse("1")};
  DraftTab tab{.ID = "tab-1-1", .Label = "Tab 1"};
  tab.Snapshot.Items = {tea, soup};
  tab.Snapshot.StationReference = "K-1";
  tab.Snapshot.Coupon = AppliedCoupon{.Code = "C", .DiscountAmount = *decimal::Decimal::Parse("1.5")};
  // What the customer owes: 4 + 4, less the coupon, and 7.5 % on top.
  const decimal::Decimal payable = *decimal::Decimal::Parse("6.9875");
  VoidTarget target = tabTargetFrom(tab, payable, "NGN", std::map<std::string, std::string>{{"p1", "bar"}});
  EXPECT_EQ(target.OrderNumber, "Tab 1");
  EXPECT_EQ(target.StationRef, "client:K-1");
  // The given 6.9875 rounded to two places; the lines alone would add up to 8.00.
  EXPECT_EQ(target.Total, "6.99");
  EXPECT_EQ(target.Currency, "NGN");
  // Tea is 2 at 2.50 less 1, so 4.00, and its quantity "2.000" shows as "2". Soup is not in the
  // station map and gets no station.
  EXPECT_THAT(target.Items,
              ElementsAre(VoidItem{.Name = "Tea", .Quantity = "2", .UnitPrice = "2.50", .Total = "4.00", .ProductID = "p1",
                                   .StationID = "bar"},
                          VoidItem{.Name = "Soup", .Quantity = "1", .UnitPrice = "4.00", .Total = "4.00", .ProductID = "p2"}));
  EXPECT_TRUE(target.Payments.empty());
  // No station map, as when the catalogue could not be read, leaves the station empty.
  EXPECT_EQ(tabTargetFrom(tab, payable, "NGN", std::nullopt).Items[0].StationID, "");
}

// Walks through the sources in the order they are asked. The steps build on each other, because
// tickets submitted earlier stay in the database for the later checks.
TEST_F(VoidTargetStoreTest, StationSentFromTheLedgerThenTheReceiptJobs) {
  // Having no database at all answers no, unlike a database whose query fails, which is checked at
  // the end.
  EXPECT_FALSE(LocalStationSent(ctx_, nullptr, VoidTarget{.OrderID = "o"}));
  // A blank id and an empty key leave nothing to look for, so the answer is no.
  EXPECT_FALSE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OrderID = "  ", .OfflineKey = ""}));
  EXPECT_FALSE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OrderID = "o-1", .OrderNumber = "A_1"}));

  StationTicket("kitchen-AB1-station-s1");  // matches an order number "A_1" only if "_" were a wildcard
  EXPECT_FALSE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OrderNumber = "A_1"}));
  // The same key with a real underscore does match, which shows that the number was searched for
  // and not merely ignored.
  StationTicket("kitchen-A_1-station-s1");
  EXPECT_TRUE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OrderNumber = "A_1"}));
  // As a wildcard, "A%" would match the ticket just submitted, so percent signs must be taken
  // literally too.
  EXPECT_FALSE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OrderNumber = "A%"}));
  // The key of a captured sale appears in the ticket with the "client:" prefix, while the target
  // passes it bare in OfflineKey.
  StationTicket("kitchen-client:key-9-station-s1");
  EXPECT_TRUE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OfflineKey = "key-9"}));

  // Written straight into the ledger table with no receipt job behind it, so the yes below can
  // come from the ledger alone.
  auto ledger = db_->Exec(ctx_,
                        "INSERT INTO print_activity (job_id, queue, kind, order_id, status, created_at, updated_at) "
                        "VALUES ('a1', 'receipt', 'station_expectation', 'client:ref-2', 'pending', datetime('now'), "
                        "datetime('now'))");
  ASSERT_TRUE(ledger) << ledger.error().Message();
  // The row carries the station reference and not "o-2", so the match is made through StationRef.
  EXPECT_TRUE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OrderID = "o-2", .StationRef = "client:ref-2"}));

  // With the table gone the ledger query fails, which stands for a database that cannot be read.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE print_activity"));
  // Nothing was ever sent for "o-3"; the yes is the cautious answer to the failed read.
  EXPECT_TRUE(LocalStationSent(ctx_, db_.get(), VoidTarget{.OrderID = "o-3"}));
  // An empty target still answers no, as there is nothing to ask the database about.
  EXPECT_FALSE(LocalStationSent(ctx_, db_.get(), VoidTarget{}));
}

// Captures share a shown reference and tabs a label: each sale sees only the
// station rows expected under its own sale key, and a backend order's rows,
// which carry none, are found by its number.
TEST_F(VoidTargetStoreTest, StationSentFromTheLedgerTellsSalesSharingANumberApart) {
  print::testing::LedgerUnderTest ledger(*db_, nullptr, [] { return print::Attribution{.StoreID = "s"}; }, clock_);
  ASSERT_TRUE(ledger.ExpectStation(ctx_, "OFFLINE-AB12", "bar", "client:key-1"));
  ASSERT_TRUE(ledger.ExpectStation(ctx_, "Open Tab", "grill", "client:tab-1"));
  // Expected without a sale key, as for a backend order.
  ASSERT_TRUE(ledger.ExpectStation(ctx_, "1001", "bar"));
  struct Case {
    std::string name;
    VoidTarget target;
    bool sent;
  };
  // Each pair shares its shown number and differs in the sale key, so a match on the number alone
  // would wrongly report the second as sent. The synced capture has its own key, for which no row
  // exists, and is found through the keyless row of number 1001.
  const std::vector<Case> cases = {
      {"the capture sent", {.OrderNumber = "OFFLINE-AB12", .OfflineKey = "key-1", .StationRef = "client:key-1"}, true},
      {"another capture", {.OrderNumber = "OFFLINE-AB12", .OfflineKey = "key-2", .StationRef = "client:key-2"}, false},
      {"the tab sent", {.OrderNumber = "Open Tab", .StationRef = "client:tab-1"}, true},
      {"another tab", {.OrderNumber = "Open Tab", .StationRef = "client:tab-2"}, false},
      {"a backend order", {.OrderID = "o-1", .OrderNumber = "1001"}, true},
      {"a synced capture", {.OrderID = "o-1", .OrderNumber = "1001", .StationRef = "client:key-3"}, true},
  };
  // EXPECT lets the remaining cases run after a failure, and the case name tells which one it was.
  for (const Case& c : cases) EXPECT_EQ(LocalStationSent(ctx_, db_.get(), c.target), c.sent) << c.name;
}

TEST_F(VoidTargetStoreTest, ProductNamesInOneQuery) {
  std::vector<std::string> ids{"p1", "p2", "p9"};
  // p2 is present with an empty name, while p9 has no entry at all; callers must handle both.
  EXPECT_EQ(productNames(ctx_, db_.get(), ids), (std::map<std::string, std::string>{{"p1", "Jollof"}, {"p2", ""}}));
  // Without a database or without ids the map is empty, so callers can look up names without
  // checking first.
  EXPECT_TRUE(productNames(ctx_, nullptr, ids).empty());
  EXPECT_TRUE(productNames(ctx_, db_.get(), {}).empty());
}

}  // namespace
}  // namespace qb::checkout
