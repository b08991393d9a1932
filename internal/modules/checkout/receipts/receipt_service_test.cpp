/*
 * Exercises the path from a finished sale to a stored receipt job: a cart, an order result and
 * tenders become a print payload, which the spooler queues in a database table and keeps as an
 * original for later reprints. The fixture pairs a till, syncs a scripted store configuration and
 * builds a service over it, so the tests read results back from the receipt_jobs and
 * receipt_snapshots tables. Configuration has to be synced before a service is asked to print,
 * because store profile, tax and registrations come from that sync. Reprints look for the kept
 * original first and rebuild a document from the sale or the order history when there is none. The
 * last two tests call the formatting and profile rules directly, without a fixture.
 */
#include "internal/modules/checkout/receipts/receipt_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "internal/modules/checkout/offline_sync_step.h"
#include "internal/modules/checkout/orders/receipt_rules.h"
#include "internal/modules/checkout/testing/order_fixture.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/testing/receipts.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;
using testing::Json;

// The store's configuration: VAT 7.5 % on top, two registrations (one
// without a number) and a receipt profile for `profile_store`.
std::string StoreConfig(const std::string& profile_store, const std::string& settings) {
  // The two store IDs are set apart on purpose: the configuration's own is the number 42, while
  // the profile's comes from the argument, so a profile can belong to a different store than the
  // configuration around it. The settings argument is spliced in as raw JSON and must be a
  // complete object; the closing braces after it end the profile and the whole document.
  return R"({"store_id": 42, "timezone": "Africa/Lagos",
    "tax": {"enabled": true, "rounding_strategy": "half_up_line", "places": 2,
            "lines": [{"rate": "7.5", "charge_base": "grand_total", "label": "VAT"}],
            "registrations": [{"jurisdiction_code": "NG", "number": "TIN-1"}, {"jurisdiction_code": "LA"}]},
    "receipt_profile": {"settings_configured": true, "store_id": ")" +
         profile_store + R"(", "store_name": "High Street Ltd", "store_address": "1 Marina",
      "store_phone": "+234 1", "logo_image_base64": "TE9HTw==", "settings": )" + settings + "}}";
}
constexpr const char* kShowAll =
    R"({"auto_print_enabled": true, "receipt_header_text": "Welcome", "receipt_footer_text": "Thanks",
        "show_logo_on_receipt": true, "show_customer_name": true, "show_cashier_name": true,
        "show_order_barcode": true, "barcode_type": "code128"})";

// Fixture for the service tests. The spooler is built from references to the two repositories,
// which are declared before it and so are destroyed after it.
class ReceiptServiceTest : public testing::OrderTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because the lines below dereference the database, clock and bus.
    // Configure comes last because it syncs through stationSync_, which has to exist by then.
    OrderTest::SetUp();
    Pair();
    ASSERT_TRUE(storeClock_.SetLocation("Africa/Lagos"));
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, *clock_);
    spooler_ = std::make_unique<print::ReceiptSpooler>(*jobs_, *printers_, driver_, nullptr, *bus_, log_.Logger(),
                                                       print::SpoolerConfig{}, print::DefaultReceiptConfig(), *clock_);
    stationSync_ = std::make_shared<connect::StationSync>(client_, db_, log_.Logger(), nullptr, storeClock_);
    Configure(StoreConfig("42", kShowAll));
  }

  // Scripts one response to the configuration request and syncs it at once. A test may call it
  // again to replace what SetUp loaded; services built afterwards share the same stationSync_. A
  // failed assertion in here returns from this helper alone and does not stop the calling test.
  void Configure(const std::string& config) {
    server_->Script("GET", "/v1/api/brenk/config/", {Json(200, config)});
    auto synced = stationSync_->Sync(ctx_);
    ASSERT_TRUE(synced) << synced.error().Message();
  }
  // Builds a new service over the shared fixture state. The spooler is passed in so that a test
  // can hand over null, which stands for a till that cannot print. The partner organisation ID set
  // here decides which brand the receipt carries.
  ReceiptService Service(print::ReceiptSpooler* spooler) {
    return ReceiptService(ReceiptServiceDeps{.Spooler = spooler,
                                             .SignIn = signIn_,
                                             .Logger = log_.Logger(),
                                             .StationSync = stationSync_,
                                             .PartnerOrganizationID = "org-1",
                                             .StoreClock = &storeClock_,
                                             .Clock = clock_});
  }
  ReceiptService Service() { return Service(spooler_.get()); }

  // Tea 2 × 2.50 with a discount of 0.50, a cake with 2 × cheese at 0.75, a
  // customer, a coupon of 1 and dine-in.
  void RingUp() {
    // Decimal takes a coefficient and a power of ten, so Decimal(250, -2) is 2.50. The item starts
    // at quantity 1 and the increment below makes it 2, giving 5.00, or 4.50 after the line
    // discount.
    cart_.AddConfiguredItem({.PublicID = "p-1", .Name = "Tea", .Price = "2.50", .Currency = "NGN"},
                            Decimal(250, -2), {});
    cart_.IncrementQuantity("p-1", 1);
    cart_.SetLineDiscount("p-1", Decimal(5, -1));
    const SelectedOption cheese{.OptionID = "o-1", .Name = "Cheese", .GroupName = "Extras", .Quantity = Decimal(2),
                                .UnitPrice = Decimal(75, -2)};
    // The base price is 10 and the chosen option adds 2 × 0.75 = 1.50, so the line comes to 11.50.
    // With the tea's 4.50 the cart's subtotal is 16, before the coupon of 1.
    cart_.AddConfiguredItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"},
                            Decimal(10), std::vector<SelectedOption>{cheese});
    cart_.SetCustomer(Customer{.ID = "c-1", .Name = "Bola"});
    cart_.SetCoupon(AppliedCoupon{.Code = "SAVE1", .DiscountAmount = Decimal(1)});
    cart_.SetServiceType("Dine-in");
  }
  // Cash 10 (20 handed over), card 4, store credit 1.5 of a total of 16.
  PaymentState SplitTender() {
    PaymentState payment;
    payment.OrderTotal = Decimal(16);
    payment.Splits = {{.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = Decimal(10)},
                      {.MethodID = 1, .MethodCode = "card", .MethodName = "Card", .Amount = Decimal(4)}};
    payment.CashTendered = Decimal(20);
    // The tenders add up to 10 + 4 + 1.5 = 15.5 against an order total of 16, which deliberately
    // leaves 0.5 owing so that the balance line has something to show.
    payment.StoreCreditApplied = Decimal(15, -1);
    return payment;
  }
  OrderResult Online() {
    OrderResult order;
    order.ID = "ord-1";
    order.OrderNumber = "1001";
    // Tax, inclusive tax and fees are all non-zero and different, so a payable total that drops or
    // double-counts one of them comes out wrong: 100 + 7.50 − 2.50 + 1 = 106.
    order.TotalPrice = "100.00";
    order.TaxTotal = "7.50";
    order.TaxInclusiveTotal = "2.50";
    order.CustomerTotalFees = "1.00";
    order.FulfillmentCost = "0.00";
    order.Currency = "NGN";
    order.Status = "paid";
    order.CreatedAt = "2026-03-01T13:05:09Z";
    // Two lines share label and kind and should merge, the third has the same label but is tax
    // already inside the price, and the last has an amount that is not a number.
    order.TaxLines = {{"VAT", "1.50", false}, {"VAT", "0.50", false}, {"VAT", "2.50", true}, {"Levy", "n/a", false}};
    // The texts carry stray spaces at both ends to show that they are trimmed before they are
    // joined or printed.
    order.Incentive = IncentiveLine{.Headline = " Free tea ", .Body = " next time ", .ClaimURL = " https://c.example/x "};
    return order;
  }

  // Every job, oldest first: key and document.
  std::vector<std::pair<std::string, print::ReceiptPayload>> Jobs() {
    std::vector<std::pair<std::string, print::ReceiptPayload>> jobs;
    // Sorting by rowid returns jobs in the order they were inserted, which lets tests use front,
    // back and fixed positions to tell a first print from a later reprint.
    auto rows = db_->Query(ctx_, "SELECT idempotency_key, payload FROM receipt_jobs ORDER BY rowid");
    EXPECT_TRUE(rows);
    while (rows && rows->Next()) {
      std::string key, payload;
      EXPECT_TRUE(rows->Scan(key, payload));
      jobs.emplace_back(key, print::ParseReceiptPayload(payload).value());
    }
    return jobs;
  }
  // The sale IDs of the stored originals, sorted.
  std::vector<std::string> Originals() {
    std::vector<std::string> ids;
    auto rows = db_->Query(ctx_, "SELECT sale_id FROM receipt_snapshots ORDER BY sale_id");
    while (rows && rows->Next()) ids.push_back(rows->Get<std::string>(0).value());
    return ids;
  }

  storetime::StoreClock storeClock_;
  std::shared_ptr<print::testing::FakeBasicDriver> driver_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  std::unique_ptr<print::ReceiptSpooler> spooler_;
  std::shared_ptr<connect::StationSync> stationSync_;
};

// Calls buildOrderPayload directly, so nothing is queued, and compares the JSON of both documents.
// A field that is filled in unexpectedly fails the test just as a wrong value does, provided it is
// part of that JSON.
TEST_F(ReceiptServiceTest, TheWholeDocumentOfAnOnlineSale) {
  RingUp();
  print::ReceiptPayload expected;
  expected.SchemaVersion = 1;
  expected.StoreID = "42";
  expected.SaleID = "ord-1";
  expected.Currency = "NGN";
  expected.HeaderText = "Welcome";
  expected.CustomerFees = "1.00";
  // The two added VAT lines merge to 1.50 + 0.50 = 2. The inclusive VAT line stays separate
  // despite its equal label, and the line with the amount "n/a" is left out.
  expected.TaxLines = {{"VAT", "2", false}, {"VAT", "2.5", true}};
  expected.StoreName = "High Street Ltd";
  expected.StoreAddress = "1 Marina";
  expected.StorePhone = "+234 1";
  expected.LogoImageBase64 = "TE9HTw==";
  expected.OrderID = "1001";
  // The order's time is 13:05:09 UTC. Lagos is one hour ahead, and the printed form drops the
  // seconds.
  expected.OrderDate = "2026-03-01 14:05 WAT";
  expected.CashierName = "Ada L.";
  expected.CustomerName = "Bola";
  expected.CurrencySymbol = "₦";
  // Unit prices include options, and totals are after the line discount: tea is 2 × 2.5 − 0.5 =
  // 4.5, cake is 10 + 1.5 = 11.5. The option price is for the whole option quantity, 2 × 0.75.
  expected.LineItems = {
      {.Name = "Tea", .Quantity = "2", .UnitPrice = "2.5", .Total = "4.5", .DiscountAmount = "0.5"},
      {.Name = "Cake", .Quantity = "1", .UnitPrice = "11.5", .Total = "11.5", .Options = {"Extras: 2× Cheese"},
       .OptionPrices = {"1.5"}, .DiscountAmount = "0"},
  };
  expected.Subtotal = "16";
  expected.DiscountAmount = "1";
  expected.DiscountLabel = "Coupon: SAVE1";
  // The tax amount is printed with the digits the order carries, while the total below is computed
  // and so loses its trailing zeros.
  expected.TaxAmount = "7.50";
  // The second configured registration has no number and is therefore not printed.
  expected.TaxRegistrations = {"TIN-1"};
  expected.FulfillmentCost = "0.00";
  expected.Total = "106";
  expected.Payments = {{"Cash", "10"}, {"Card", "4"}, {"Store credit", "1.5"}};
  // What is owed is the order total less all tenders, store credit included: 16 − 15.5 = 0.5.
  // Change is the cash handed over less the cash part of the split, 20 − 10 = 10.
  expected.BalanceDue = "0.5";
  expected.AmountReceived = "20";
  expected.Change = "10";
  expected.FooterText = "Thanks";
  expected.BarcodeData = "1001";
  expected.BarcodeType = "code128";
  expected.OrderType = "Dine-in";
  expected.CustomerBrand = "Vokari";
  // Headline and body are trimmed and joined with a single space.
  expected.PromoText = "Free tea next time";
  expected.FeedbackURL = "https://c.example/x";
  expected.FeedbackLabel = "Scan to claim your Vokari gift";

  const PaymentState payment = SplitTender();
  EXPECT_EQ(print::ToJSON(Service().buildOrderPayload(Online(), cart_, &payment)), print::ToJSON(expected));
}

// Covers a sale with no tax figures from the backend. The till works the tax out from its synced
// configuration, and job and original are keyed by the station reference instead of the shown
// order number.
TEST_F(ReceiptServiceTest, AnOfflineSaleIsTaxedHereAndKeptUnderItsStationReference) {
  RingUp();
  OrderResult order;
  order.ID = order.OrderNumber = "OFFLINE-AB12";
  order.TotalPrice = "16.13";
  order.Status = "offline_pending";
  order.Offline = true;
  order.StationReference = "client:key-1";
  // The fraction of a second must be accepted by the time parser; the printed time is the same as
  // without it.
  order.CreatedAt = "2026-03-01T13:05:09.5Z";
  const PaymentState payment = SplitTender();
  ASSERT_TRUE(Service().PrintCustomerReceipt(ctx_, order, cart_, payment));

  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The key is "order-" plus the station reference. The order's ID equals its shown number here,
  // and that number can repeat between sales.
  EXPECT_EQ(jobs[0].first, "order-client:key-1");
  const print::ReceiptPayload& printed = jobs[0].second;
  // The captured total already contains the tax, so it is printed as it stands. Adding the 1.13
  // again would give 17.26.
  EXPECT_EQ(printed.Total, "16.13");
  // Tax is charged after the coupon: 16 − 1 = 15, and 7.5 % of 15 is 1.125, which rounds half up
  // to 1.13. Taxing the 16 before the coupon would give 1.20.
  EXPECT_EQ(printed.TaxAmount, "1.13");
  EXPECT_EQ(printed.TaxLines, (std::vector<print::ReceiptTaxLine>{{"VAT", "1.13", false}}));
  EXPECT_EQ(printed.TaxRegistrations, std::vector<std::string>{"TIN-1"});
  EXPECT_EQ(printed.DocumentStatus, "OFFLINE SALE — pending sync");
  EXPECT_EQ(printed.OrderDate, "2026-03-01 14:05 WAT");
  EXPECT_EQ(printed.OrderID, "OFFLINE-AB12");
  EXPECT_EQ(printed.BarcodeData, "OFFLINE-AB12");
  EXPECT_EQ(Originals(), std::vector<std::string>{"client:key-1"});
  EXPECT_TRUE(log_.Has("customer receipt queued (station fan-out skipped — already fired)"));
}

// Signed in at store 42 on a till that holds store 7's configuration: the
// receipt prints none of store 7's registrations, tax or profile; the tax
// the backend worked out for the sale stays.
TEST_F(ReceiptServiceTest, AnotherStoresConfigurationNeverReachesTheReceipt) {
  std::string other = StoreConfig("7", kShowAll);
  // The search text is 14 characters long and its first match is the configuration's own store ID,
  // which precedes the one in the profile. After the replacement both name store 7.
  other.replace(other.find(R"("store_id": 42)"), 14, R"("store_id": 7)");
  Configure(other);
  RingUp();
  // The same sale captured offline: its tax would be worked out here.
  OrderResult offline = Online();
  offline.Offline = true;
  // With no tax total on the order, the only other source would be the configured 7.5 %, which
  // belongs to another store. An empty amount is expected, not one computed at that rate.
  offline.TaxTotal.clear();
  for (const OrderResult& order : {Online(), offline}) {
    const print::ReceiptPayload printed = Service().buildOrderPayload(order, cart_, nullptr);
    EXPECT_TRUE(printed.TaxRegistrations.empty()) << "offline " << order.Offline;
    EXPECT_EQ(printed.TaxAmount, order.Offline ? "" : "7.50") << "offline " << order.Offline;
    // The profile's name ends in "Ltd", so the shorter name shows that it did not come from the
    // profile.
    EXPECT_EQ(printed.StoreName, "High Street") << "offline " << order.Offline;
    EXPECT_TRUE(printed.HeaderText.empty()) << "offline " << order.Offline;
  }
}

// Runs one sale per configuration and counts the queued jobs. Copies are held between 1 and 10,
// and a profile for another store has no say, so its auto-print setting does not suppress the
// receipt.
TEST_F(ReceiptServiceTest, TheProfileSetsCopiesAndAutoPrint) {
  struct Case {
    const char* name;
    std::string config;
    std::size_t jobs;
  };
  const std::vector<Case> cases = {
      {"25 copies print 10", StoreConfig("42", R"({"auto_print_enabled": true, "default_receipt_copies": 25})"), 10},
      {"0 copies print one", StoreConfig("42", R"({"auto_print_enabled": true, "default_receipt_copies": 0})"), 1},
      {"auto-print off prints none", StoreConfig("42", R"({"auto_print_enabled": false})"), 0},
      {"another store's profile is ignored", StoreConfig("9", R"({"auto_print_enabled": false})"), 1},
  };
  RingUp();
  int sale = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.config);
    // Clears the jobs but not the kept originals, so the job count belongs to the current case
    // while the originals add up over the loop.
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM receipt_jobs"));
    OrderResult order = Online();
    // Each case needs its own sale ID. Under a shared one the later sales would collide with the
    // first one's original, and the count below could not grow by one per case.
    order.ID = "ord-" + std::to_string(++sale);
    ASSERT_TRUE(Service().PrintCustomerReceipt(ctx_, order, cart_, SplitTender()));
    EXPECT_EQ(Jobs().size(), c.jobs);
    // An original is kept for the third case too, where auto-print is off and no job is queued.
    // Such a sale can therefore still be reprinted faithfully later.
    EXPECT_EQ(Originals().size(), static_cast<std::size_t>(sale));
  }
  // The fourth sale is the last one run, and its single copy is keyed by the plain sale ID.
  EXPECT_EQ(Jobs().front().first, "order-ord-4");
}

// A missing spooler counts as success with a log entry, so a sale is not failed for want of a
// printer. The two reprint paths share one message, hence the count of 2, and an empty OrderDetail
// is enough to get there.
TEST_F(ReceiptServiceTest, WithoutASpoolerNothingPrintsAndNothingFails) {
  RingUp();
  ReceiptService headless = Service(nullptr);
  EXPECT_TRUE(headless.PrintCustomerReceipt(ctx_, Online(), cart_, SplitTender()));
  EXPECT_TRUE(headless.ReprintOrderReceipt(ctx_, Online(), cart_, SplitTender()));
  EXPECT_TRUE(headless.PrintOrderDetailReceipt(ctx_, OrderDetail{}));
  EXPECT_TRUE(log_.Has("receipt spooler not available, skipping print"));
  EXPECT_EQ(log_.WithMessage("receipt spooler not available, skipping reprint").size(), 2u);
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(ReceiptServiceTest, AReprintCopiesTheOriginalButForItsReprintKeys) {
  RingUp();
  auto service = Service();
  ASSERT_TRUE(service.PrintCustomerReceipt(ctx_, Online(), cart_, SplitTender()));
  // Taken before any reprint is queued, so the first job is the customer's receipt.
  const print::ReceiptPayload original = Jobs()[0].second;

  OrderResult refunded = Online();
  // The changed status separates what is copied from what is current: goods and amounts come from
  // the original, while the banner follows the order's present state.
  refunded.Status = "refunded";
  cart_.Clear();  // the sale at hand no longer matches; the original wins
  ASSERT_TRUE(service.ReprintOrderReceipt(ctx_, refunded, cart_, PaymentState{}));
  // Moves time on between two otherwise identical reprints, whose keys are then expected to
  // differ. Equal keys would make the second look like a repeat of the first.
  clock_->Advance(std::chrono::milliseconds(5));
  ASSERT_TRUE(service.ReprintOrderReceipt(ctx_, refunded, cart_, PaymentState{}));

  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_TRUE(jobs[1].first.starts_with("reprint-ord-1-"));
  EXPECT_NE(jobs[1].first, jobs[2].first);
  print::ReceiptPayload reprint = jobs[1].second;
  EXPECT_EQ(reprint.DocumentStatus, "REFUNDED — original sale");
  EXPECT_FALSE(reprint.ReprintedAt.empty());
  // Puts the two fields that may differ back to the original's values, so the JSON comparison
  // below covers everything else in the document.
  reprint.ReprintedAt = original.ReprintedAt;
  reprint.DocumentStatus = original.DocumentStatus;
  EXPECT_EQ(print::ToJSON(reprint), print::ToJSON(original));
  // A reprint leaves the stored originals as they were and does not add one of its own.
  EXPECT_EQ(Originals().size(), 1u);

  // A sale with no original is rebuilt and says so.
  RingUp();
  OrderResult other = Online();
  // Nothing has been printed under this ID, so the lookup finds no original and the document is
  // built from the cart and payment, which is why the cart had to be rung up again.
  other.ID = "ord-2";
  ASSERT_TRUE(service.ReprintOrderReceipt(ctx_, other, cart_, SplitTender()));
  EXPECT_EQ(Jobs().back().second.ReconstructionNote, "Reconstructed from sale data; original receipt unavailable");
}

TEST_F(ReceiptServiceTest, OrderHistoryFindsTheOfflineOriginalThroughItsClientRequestID) {
  RingUp();
  OrderResult captured;
  captured.ID = captured.OrderNumber = "OFFLINE-AB12";
  captured.TotalPrice = "16.13";
  captured.Offline = true;
  captured.StationReference = "client:key-1";
  auto service = Service();
  ASSERT_TRUE(service.PrintCustomerReceipt(ctx_, captured, cart_, SplitTender()));

  OrderDetail synced;
  synced.ID = "ord-77";
  synced.OrderNumber = "1077";
  synced.Status = "paid";
  // The link between both records: the original was kept under "client:key-1", which is "client:"
  // followed by this ID. Neither "ord-77" nor "1077" would find it.
  synced.ClientRequestID = "key-1";
  ASSERT_TRUE(service.PrintOrderDetailReceipt(ctx_, synced));
  const print::ReceiptPayload reprint = Jobs().back().second;
  // Tendered cash and change are not set on the history order, so these values show that the
  // original was used.
  EXPECT_EQ(reprint.AmountReceived, "20");
  EXPECT_EQ(reprint.Change, "10");
  // The copy keeps the reference on the customer's first receipt instead of taking the number
  // given at sync. The banner below follows the present status, and "paid" has none.
  EXPECT_EQ(reprint.OrderID, "OFFLINE-AB12");
  EXPECT_EQ(reprint.DocumentStatus, "");
  EXPECT_TRUE(reprint.ReconstructionNote.empty());

  // Dropping the station state leaves no store to print for. The same call that worked above now
  // returns an error, not a silent success.
  state_->Clear();
  EXPECT_EQ(service.PrintOrderDetailReceipt(ctx_, synced).error().Message(), "no store selected");
}

// Four hexadecimal digits repeat within a few hundred captures: two sales
// under one shown reference still print, reprint and sync as two.
TEST_F(ReceiptServiceTest, CapturesSharingALocalReferencePrintReprintAndSyncApart) {
  OrderServiceDeps deps = Deps();
  // Fixes the reference generator, so both captures are certain to collide on the shown number.
  deps.LocalRefs = [] { return std::string("OFFLINE-AB12"); };
  OrderService orders(deps);
  auto service = Service();
  // Observed as offline, the till captures the orders placed below in its local queue instead of
  // sending them.
  reachability_->Observe(false);

  struct Sale {
    OrderResult order;
    Cart cart;
    PaymentState payment;
  };
  std::vector<Sale> sales(2);
  for (std::size_t i = 0; i < sales.size(); ++i) {
    Sale& sale = sales[i];
    sale.cart.AddItem({.PublicID = "p-" + std::to_string(i), .Name = i == 0 ? "Tea" : "Cake", .Price = "10",
                       .Currency = "NGN"});
    sale.payment.OrderTotal = sale.cart.Total();
    sale.payment.Splits = {{.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = sale.cart.Total()}};
    sale.payment.CashTendered = Decimal(20);
    auto captured = orders.PlaceOrderResilient(ctx_, sale.cart, sale.payment, "");
    ASSERT_TRUE(captured) << captured.error().Message();
    sale.order = *captured;
    EXPECT_EQ(sale.order.OrderNumber, "OFFLINE-AB12");
    EXPECT_TRUE(service.PrintOrderReceipt(ctx_, sale.order, sale.cart, sale.payment).Receipt);
  }
  // The whole test rests on this: the shown references are equal, and the station references are
  // what tells the sales apart.
  ASSERT_NE(sales[0].order.StationReference, sales[1].order.StationReference);

  for (const Sale& sale : sales) {
    // An empty cart and payment are passed, so the item names checked below can only come from
    // each sale's original.
    EXPECT_TRUE(service.ReprintOrderReceipt(ctx_, sale.order, Cart(), PaymentState{}));
  }
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 4u);
  std::set<std::string> keys;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto& [key, printed] = jobs[i];
    keys.insert(key);
    EXPECT_EQ(printed.OrderID, "OFFLINE-AB12");
    ASSERT_EQ(printed.LineItems.size(), 1u);
    // Both first prints are queued before both reprints, so the jobs run Tea, Cake, Tea, Cake and
    // an even position is the first sale.
    EXPECT_EQ(printed.LineItems[0].Name, i % 2 == 0 ? "Tea" : "Cake") << key;  // each reprint is its own sale's
    EXPECT_TRUE(printed.ReconstructionNote.empty()) << key;
  }
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(Originals().size(), 2u);

  reachability_->Observe(true);
  // One response per queued order, with different IDs, so that a sale synced twice or merged with
  // the other shows up in the final set.
  server_->Script("POST", "/v1/api/orders/42/place-order/",
                  {Json(201, R"({"id": "ord-1", "order_number": "1001"})"),
                   Json(201, R"({"id": "ord-2", "order_number": "1002"})")});
  auto queued = queue_->ListUnsynced(ctx_, 0);
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->size(), 2u);
  for (const auto& row : *queued) {
    EXPECT_EQ(row.LocalRef, "OFFLINE-AB12");
    EXPECT_EQ(SyncQueuedOrder(ctx_, orders, *queue_, row, log_.Logger()).Outcome, SyncStepOutcome::kSynced);
  }
  std::set<std::string> synced;
  for (const Sale& sale : sales) {
    // The queue knows a capture by its bare idempotency key, so the "client:" prefix is cut off
    // the station reference first.
    auto row = queue_->GetByIdempotencyKey(ctx_, sale.order.StationReference.substr(std::string("client:").size()));
    // Two separate checks: the query succeeded, and it found a row.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->Status, offline_orders::Status::kSynced);
    synced.insert((*row)->SyncedOrderID.value_or(""));
  }
  // A set is compared because it does not matter which sale got which ID, only that the two
  // received different ones.
  EXPECT_EQ(synced, (std::set<std::string>{"ord-1", "ord-2"}));
}

// Originals kept before captures were keyed apart sit under both the local
// reference and the station reference; the station reference still finds
// them.
TEST_F(ReceiptServiceTest, AnOriginalKeptUnderBothReferencesStillReprints) {
  RingUp();
  print::ReceiptPayload kept = print::testing::Receipt();
  kept.StoreID = "42";
  kept.OrderID = "OFFLINE-CD34";
  for (const char* sale_id : {"OFFLINE-CD34", "client:key-old"}) {
    kept.SaleID = sale_id;
    // Stores the same document twice through the spooler, without the service, to reproduce the
    // double keying.
    ASSERT_TRUE(spooler_->SaveReceiptOriginal(ctx_, kept));
  }
  OrderResult captured;
  captured.ID = captured.OrderNumber = "OFFLINE-CD34";
  captured.Offline = true;
  captured.StationReference = "client:key-old";
  ASSERT_TRUE(Service().ReprintOrderReceipt(ctx_, captured, cart_, SplitTender()));
  const print::ReceiptPayload reprint = Jobs().back().second;
  EXPECT_TRUE(reprint.ReconstructionNote.empty());
  EXPECT_EQ(reprint.Total, "2.50");  // the kept sale's, not the cart's
  EXPECT_EQ(reprint.LineItems.size(), 1u);
}

TEST_F(ReceiptServiceTest, AnOrderWithoutOriginalIsRebuiltFromHistory) {
  // Settings that are left out count as off here: the cashier is not mentioned, so the name is
  // expected to be blank further down although the order has one.
  Configure(StoreConfig("42", R"({"show_customer_name": true, "show_order_barcode": true, "barcode_type": "qr"})"));
  OrderDetail order;
  order.ID = "ord-9";
  order.OrderNumber = "1009";
  order.Status = "refunded";
  order.TotalPrice = "100";
  order.TaxTotal = "7.5";
  order.TaxInclusiveTotal = "2.5";
  order.CustomerTotalFees = "1";
  order.DiscountAmount = "0.00";
  order.ServiceMode = "takeout";
  order.TotalPriceCurrency = "NGN";
  order.CreatedBy = OrderUser{.FirstName = "Chidi", .LastName = "Okafor"};
  order.Customer = OrderCustomer{.Name = "Bola"};
  order.TaxLines = {{"VAT", "7.5", false}};
  // Three payments for three outcomes: a normal one, one without a method, which is listed as
  // "Unknown", and a failed one, which is not listed at all.
  order.Payments = {{.PaymentMethod = OrderPaymentMethod{"1", "Card"}, .Amount = "50.00", .Status = "paid"},
                    {.Amount = "56.00", .Status = "paid"},
                    {.PaymentMethod = OrderPaymentMethod{"2", "Cash"}, .Amount = "9", .Status = "failed"}};
  OrderItem thirds{.Product = OrderItemProduct{"p-1", "Tea"},
                   .Quantity = {OrderQuantity::Form::kNumber, "3"},
                   .ItemPrice = "3.33",
                   .Subtotal = "10"};
  // The first option costs 0.5 × 2 = 1. The second has a price that is no number and a blank name,
  // so it gets an empty price and a placeholder name; the empty entry keeps prices and options
  // aligned by position.
  thirds.Options = {{.PriceSnapshot = "0.5", .NameSnapshot = "Milk", .Quantity = Decimal(2)},
                    {.PriceSnapshot = "free", .NameSnapshot = " ", .GroupNameSnapshot = "Cup", .Quantity = Decimal(1)}};
  // A quantity of zero, sent as text, cannot be used to divide the subtotal, so the unit price
  // falls back to the item price. Having no product, the line is named "Unknown".
  const OrderItem none{.Quantity = {OrderQuantity::Form::kText, "0"}, .ItemPrice = "4.00", .Subtotal = "0"};
  order.Cart = OrderCart{.ID = "c", .Items = {thirds, none}};

  ASSERT_TRUE(Service().PrintOrderDetailReceipt(ctx_, order));
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const print::ReceiptPayload& rebuilt = jobs[0].second;
  EXPECT_EQ(rebuilt.ReconstructionNote,
            "Reconstructed from order history; original tender/change and receipt may be unavailable");
  EXPECT_EQ(rebuilt.DocumentStatus, "REFUNDED — original sale");
  EXPECT_EQ(rebuilt.OrderDate, "Unavailable");
  EXPECT_EQ(rebuilt.StoreName, "High Street Ltd");  // the profile applies to rebuilt documents
  EXPECT_EQ(rebuilt.CashierName, "");               // and it hides the cashier
  EXPECT_EQ(rebuilt.CustomerName, "Bola");
  EXPECT_EQ(rebuilt.CustomerBrand, "Vokari");
  EXPECT_EQ(rebuilt.CurrencySymbol, "₦");
  // The same sum as for a fresh sale: 100 + 7.5 − 2.5 + 1 = 106.
  EXPECT_EQ(rebuilt.Total, "106");
  EXPECT_EQ(rebuilt.Subtotal, "10");
  // A discount of zero is left blank instead of being printed as "0.00".
  EXPECT_EQ(rebuilt.DiscountAmount, "");
  EXPECT_EQ(rebuilt.OrderType, "takeout");
  EXPECT_EQ(rebuilt.Payments, (std::vector<print::ReceiptPayment>{{"Card", "50.00"}, {"Unknown", "56.00"}}));
  ASSERT_EQ(rebuilt.LineItems.size(), 2u);
  // The unit price is the subtotal divided by the quantity, 10 / 3, not the rounded item price of
  // 3.33, which times 3 would give 9.99.
  EXPECT_EQ(rebuilt.LineItems[0].UnitPrice, "3.3333333333333333");
  EXPECT_EQ(rebuilt.LineItems[0].Total, "10");
  EXPECT_EQ(rebuilt.LineItems[0].Options, (std::vector<std::string>{"2× Milk", "Cup: Unnamed option"}));
  EXPECT_EQ(rebuilt.LineItems[0].OptionPrices, (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(rebuilt.LineItems[1].Name, "Unknown");
  EXPECT_EQ(rebuilt.LineItems[1].UnitPrice, "4.00");
  // A rebuilt document does not claim what history cannot prove: it has no schema version, no
  // registrations and no change.
  EXPECT_TRUE(rebuilt.SchemaVersion == 0 && rebuilt.TaxRegistrations.empty() && rebuilt.Change.empty());

  // Without a currency, and the creator's display name first.
  order.TotalPriceCurrency.clear();
  order.CreatedBy->DisplayName = "Chidi O";
  // Calls the rebuild step directly, so no further job is queued. Without a currency code the
  // symbol is replaced by a plain notice instead of a guess.
  const print::ReceiptPayload plain = Service().rebuildFromDetail(order);
  EXPECT_EQ(plain.CurrencySymbol, "Currency unavailable");
  EXPECT_EQ(plain.CashierName, "Chidi O");
}

// Pins the small formatting rules that fresh and rebuilt receipts rely on. Status matching ignores
// case, and a status that needs no warning gives an empty banner.
TEST(ReceiptRulesTest, BannersPayableTotalsAndLabels) {
  const std::vector<std::pair<const char*, const char*>> banners = {
      {"draft", "DRAFT — not proof of payment"}, {"Voided", "CANCELLED — original sale"},
      {"canceled", "CANCELLED — original sale"}, {"cancelled", "CANCELLED — original sale"},
      {"PENDING", "PAYMENT OUTSTANDING"},        {"awaiting_payment", "PAYMENT OUTSTANDING"},
      {"refunded", "REFUNDED — original sale"},  {"offline_pending", "OFFLINE SALE — pending sync"},
      {"paid", ""},                              {"", ""},
  };
  for (const auto& [status, banner] : banners) EXPECT_EQ(receiptStatus(status), banner) << status;

  struct Payable {
    const char *total, *tax, *inclusive, *fees, *expected;
  };
  // An unreadable or empty part counts as zero, so "100" with tax "x" stays 100. An unreadable
  // total is returned as it was, without adding the tax of 1.
  for (const Payable& p : std::vector<Payable>{{"100", "7.5", "2.5", "1", "106"},
                                               {"100.00", "", "", "", "100"},
                                               {"100", "x", "", "", "100"},
                                               {"n/a", "1", "", "", "n/a"}}) {
    EXPECT_EQ(receiptPayable(p.total, p.tax, p.inclusive, p.fees), p.expected) << p.total << " " << p.tax;
  }

  EXPECT_EQ(receiptTaxLines({{"VAT", "1.50", false}, {"VAT", "0.50", false}, {"VAT", "2", true}, {"X", "?", false}}),
            (std::vector<print::ReceiptTaxLine>{{"VAT", "2", false}, {"VAT", "2", true}}));

  // Name and group are trimmed, and a blank group is left out. The quantity prefix is omitted for
  // 1 and for 0, while a fraction such as 1.5 is shown.
  EXPECT_EQ(receiptOptionLabel(" Cheese ", "Extras", Decimal(2)), "Extras: 2× Cheese");
  EXPECT_EQ(receiptOptionLabel("Cheese", " ", Decimal(1)), "Cheese");
  EXPECT_EQ(receiptOptionLabel("", "", Decimal(0)), "Unnamed option");
  EXPECT_EQ(receiptOptionLabel("Rice", "", Decimal(15, -1)), "1.5× Rice");
  EXPECT_EQ(receiptCashierName("Ada", "Lovelace"), "Ada L.");
  EXPECT_EQ(receiptCashierName("Ada", ""), "Ada");
  // The initial takes more than one byte in UTF-8, so the surname has to be cut by character; its
  // first byte alone would be invalid text.
  EXPECT_EQ(receiptCashierName("Ada", "Ōkubo"), "Ada Ō.");
  // Two empty IDs are equal but do not count as a partner match, so the default brand is used.
  EXPECT_EQ(receiptBrand("", ""), "Quarn");
  EXPECT_EQ(receiptBrand("org-1", "org-1"), "Vokari");

  storetime::StoreClock lagos;
  ASSERT_TRUE(lagos.SetLocation("Africa/Lagos"));
  // 23:00 UTC on 1 March is midnight on 2 March in Lagos, so the expected date also shows that the
  // conversion happens before the day is formatted.
  const auto now = std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(23);
  // For a fresh sale a missing time means now, whereas the historical variant below answers
  // "Unavailable", since the present time would be false for an old order. Text that is not a time
  // is passed through.
  EXPECT_EQ(receiptSaleTime("", lagos, now), "2026-03-02 00:00 WAT");
  EXPECT_EQ(receiptSaleTime("2026-03-01T13:05:09+00:00", lagos, now), "2026-03-01 14:05 WAT");
  EXPECT_EQ(receiptSaleTime("yesterday", lagos, now), "yesterday");
  EXPECT_EQ(receiptHistoricalTime("  ", lagos, now), "Unavailable");
}

TEST(ReceiptRulesTest, ProfileRules) {
  connect::ReceiptProfile profile{.StoreID = "42", .StoreName = "Shop", .LogoImageBase64 = "TE9HTw=="};
  profile.Settings = {.ShowLogo = true, .ShowCustomer = false, .ShowCashier = true, .ShowBarcode = false};
  // Returns a fresh document on each call, because applyReceiptProfile changes its argument in
  // place.
  auto document = [] {
    print::ReceiptPayload doc;
    doc.StoreID = "42";
    doc.StoreName = "Old";
    doc.CustomerName = "Bola";
    doc.CashierName = "Ada L.";
    doc.BarcodeData = "1001";
    doc.BarcodeType = "qr";
    doc.LogoURL = "https://logo";
    doc.HeaderText = "stale";
    return doc;
  };
  print::ReceiptPayload plain = document();
  applyReceiptProfile(plain, profile);
  EXPECT_EQ(plain.StoreName, "Shop");
  EXPECT_EQ(plain.LogoImageBase64, "TE9HTw==");
  // The profile has no header text, and that emptiness replaces the old value, so stale text does
  // not survive.
  EXPECT_EQ(plain.HeaderText, "");
  EXPECT_EQ(plain.CustomerName, "");
  EXPECT_EQ(plain.CashierName, "Ada L.");
  EXPECT_EQ(plain.BarcodeData, "");

  profile.Audience = "adults";
  // With this audience the trimmed descriptor takes the place of the store name, and both forms of
  // the logo are removed even though ShowLogo is still on.
  profile.Settings.DiscreetDescriptor = "  DS Retail ";
  print::ReceiptPayload discreet = document();
  applyReceiptProfile(discreet, profile);
  EXPECT_EQ(discreet.StoreName, "DS Retail");
  EXPECT_EQ(discreet.LogoImageBase64, "");
  EXPECT_EQ(discreet.LogoURL, "");

  // The document belongs to store 42, so a profile of store 9 has to leave it wholly unchanged,
  // including the fields its settings would hide.
  profile.StoreID = "9";
  print::ReceiptPayload other = document();
  applyReceiptProfile(other, profile);
  EXPECT_EQ(print::ToJSON(other), print::ToJSON(document()));
}

}  // namespace
}  // namespace qb::checkout
