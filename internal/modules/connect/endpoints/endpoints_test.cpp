/*
 * Runs the endpoint calls against a scripted server and checks both directions: the path, query or
 * body of the requests, and the fields read from the replies. A client test calls Pair(), sets
 * replies for a method and path, makes its calls, then looks at the recorded requests. Scripted
 * replies are used up in order, one per request, so the calls have to follow the order of the
 * replies. FlexIDTest needs no server and works on parsed JSON alone. The last test runs one table
 * over the list calls, with IDsOf and ResultsOf bringing them to a common shape.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "internal/jsonx/document.h"
#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/endpoints/flex_id.h"
#include "internal/modules/connect/endpoints/shipping_labels.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect::testing {
namespace {

TEST(FlexIDTest, NumbersAndTextsReadAsText) {
  struct Case {
    std::string json;
    std::string text;
    std::int64_t number;
  };
  // Texts that aren't whole integers give 0: "A7" has no leading digits, and "12.50" stops at the
  // point. The long rows of nines lie beyond 64 bits, so they give the largest or smallest value
  // by their sign, while the text keeps all the digits.
  for (const Case& c : std::vector<Case>{{"7", "7", 7},
                                         {R"("7")", "7", 7},
                                         {R"("A7")", "A7", 0},
                                         {"null", "", 0},
                                         {"12.50", "12.50", 0},
                                         {"-42", "-42", -42},
                                         {"99999999999999999999", "99999999999999999999",
                                          std::numeric_limits<std::int64_t>::max()},
                                         {R"("-99999999999999999999")", "-99999999999999999999",
                                          std::numeric_limits<std::int64_t>::min()}}) {
    auto document = jsonx::Parse(c.json);
    ASSERT_TRUE(document) << c.json;
    auto id = FlexID::Read(document->Root());
    ASSERT_TRUE(id) << c.json;
    EXPECT_EQ(id->String(), c.text) << c.json;
    EXPECT_EQ(id->Int(), c.number) << c.json;
  }
  // Booleans, objects and arrays are refused, and the message ends with the raw JSON, so each
  // input can be appended to the expected text as it stands.
  for (std::string json : {"true", R"({"a":1})", "[1]"}) {
    auto id = FlexID::Read(jsonx::Parse(json)->Root());
    ASSERT_FALSE(id) << json;
    EXPECT_EQ(id.error().Message(), "FlexID: expected number or string, got " + json);
  }
}

TEST_F(ClientTest, DeviceCallsReadTheIdAsWrittenAndPrefixTheirFailures) {
  Pair();
  // Two replies for one path: the first GetDevice gets the 200, the second the 500 whose error is
  // checked below.
  server_->Script("GET", "/v1/api/brenk/device/", {Json(200, R"({"id":1234,"name":"Till 2"})"), Json(500, "{}")});
  auto device = client_->GetDevice(ctx_);
  ASSERT_TRUE(device) << device.error().Message();
  EXPECT_EQ(device->ID, "1234");
  EXPECT_EQ(device->Name, "Till 2");
  EXPECT_TRUE(client_->GetDevice(ctx_).error().Message().starts_with("get device: "));

  server_->Script("PATCH", "/v1/api/brenk/device/", {Json(200, R"({"id":"d-1","name":"Bar"})"), Json(409, "{}")});
  auto renamed = client_->RenameDevice(ctx_, "Bar \"1\"");
  ASSERT_TRUE(renamed) << renamed.error().Message();
  EXPECT_EQ(renamed->ID, "d-1");
  // The quotes in the name have to be escaped in the body, or they would end the JSON string
  // early. back() picks the latest request, here the PATCH, since the GETs went to the same path.
  EXPECT_EQ(RequestsTo("/v1/api/brenk/device/").back().body, R"({"name":"Bar \"1\""})");
  EXPECT_EQ(RequestsTo("/v1/api/brenk/device/").back().Header("Authorization"), "FartiZuihsy device-access");
  EXPECT_TRUE(client_->RenameDevice(ctx_, "Bar").error().Message().starts_with("rename device: "));
}

TEST_F(ClientTest, HeartbeatSendsOnlyWhatItHasAndReadsTheDevice) {
  Pair();
  const std::string path = "/v1/api/brenk/heartbeat/";
  // The first reply has no device, which must leave Device unset rather than hold an empty record;
  // the second carries the ID as the number 9, which is read as "9".
  server_->Script("POST", path, {Json(200, R"({"ok":true})"), Json(200, R"({"ok":true,"device":{"id":9,"name":"Bar"}})")});
  auto bare = client_->PostHeartbeat(ctx_, {.AppVersion = "1.2.3"});
  ASSERT_TRUE(bare) << bare.error().Message();
  EXPECT_TRUE(bare->OK);
  EXPECT_FALSE(bare->Device);

  // Peripherals is left unset: inside diagnostics it goes out as null, whereas a missing
  // diagnostics block or an empty status list leaves out its key altogether.
  Diagnostics health{.UptimeSeconds = 60,
                     .Peripherals = std::nullopt,
                     .PendingPrintCount = 2};
  auto full = client_->PostHeartbeat(
      ctx_, {.AppVersion = "1.2.3", .PrinterStatuses = {{.PrinterID = "s1", .Status = "idle"}}, .Diagnostics = health});
  ASSERT_TRUE(full) << full.error().Message();
  ASSERT_TRUE(full->Device);
  EXPECT_EQ(full->Device->ID, "9");

  auto sent = RequestsTo(path);
  EXPECT_EQ(sent[0].body, R"({"app_version":"1.2.3"})");
  EXPECT_EQ(sent[1].body, R"({"app_version":"1.2.3","printer_statuses":[{"printer_id":"s1","status":"idle"}],)"
                          R"("diagnostics":{"uptime_seconds":60,"peripherals":null,"pending_print_count":2}})");
}

// Walks through what a relay can answer: a job on another device, a remote route without a job, a
// local route, and a job that can't be parsed. The last part checks a payload that never reaches
// the server.
TEST_F(ClientTest, RelayReplyOutcomes) {
  Pair();
  const std::string path = "/v1/api/brenk/print-jobs/relay/";
  // One reply per call below, in this order. The null job and the missing job key are both read as
  // no job, but only the remote route turns that into a failure.
  server_->Script("POST", path,
                  {Json(201, R"({"route":"remote","job":{"id":77,"kind":"station_ticket"},)"
                             R"("target_device":{"id":"d-2","name":"Kitchen till","online":true}})"),
                   Json(201, R"({"route":"remote","job":null})"), Json(201, R"({"route":"local"})"),
                   Json(201, R"({"route":"remote","job":{"kind":"x"}})")});
  RelayPrintJobRequest request{.IdempotencyKey = "k-1",
                               .Kind = "station_ticket",
                               .StationID = "5",
                               .Payload = R"({ "lines": [1, 2] })"};

  auto remote = client_->RelayPrintJob(ctx_, request);
  ASSERT_TRUE(remote) << remote.error().Message();
  EXPECT_EQ(remote->Route, "remote");
  ASSERT_TRUE(remote->Job);
  EXPECT_EQ(remote->Job->ID, "77");
  ASSERT_TRUE(remote->TargetDevice);
  EXPECT_EQ(remote->TargetDevice->Name, "Kitchen till");
  EXPECT_TRUE(remote->TargetDevice->Online);
  // OrderID and ReprintOf were not set, yet both keys are sent, as null and as an empty text.
  EXPECT_EQ(RequestsTo(path)[0].body, R"({"idempotency_key":"k-1","kind":"station_ticket","station_id":"5",)"
                                      R"("order_id":null,"payload":{"lines":[1,2]},"reprint_of":""})");

  EXPECT_EQ(client_->RelayPrintJob(ctx_, request).error().Message(), "relay print job: remote route without a job");

  auto local = client_->RelayPrintJob(ctx_, request);
  ASSERT_TRUE(local) << local.error().Message();
  EXPECT_EQ(local->Route, "local");
  EXPECT_FALSE(local->Job);
  EXPECT_FALSE(local->TargetDevice);

  EXPECT_EQ(client_->RelayPrintJob(ctx_, request).error().Message(), "relay print job: job has no id");

  request.Payload = "not json";
  EXPECT_FALSE(client_->RelayPrintJob(ctx_, request));
  // Still four, one for each scripted reply: the fifth call failed while its body was being
  // encoded.
  EXPECT_EQ(RequestsTo(path).size(), 4u) << "a payload that is no JSON is never sent";
}

TEST_F(ClientTest, PrintListsAndReceiptSync) {
  Pair();
  server_->Script("GET", "/v1/api/brenk/jobs/pending/",
                  {Json(200, R"([{"id":"j1","kind":"customer_receipt","status":"pending","payload":{"a": 1},)"
                             R"("printer_id":"p1","station_id":3,"created_at":"2025-01-01T00:00:00Z"}])")});
  auto pending = client_->GetPendingJobs(ctx_);
  ASSERT_TRUE(pending) << pending.error().Message();
  ASSERT_EQ(pending->size(), 1u);
  // Unlike an outgoing payload, one that is read keeps its blanks, since it is the raw text of the
  // reply.
  EXPECT_EQ((*pending)[0].Payload, R"({"a": 1})");
  EXPECT_EQ((*pending)[0].StationID, 3);

  server_->Script("GET", "/v1/api/brenk/printers/", {Json(200, R"([{"id":"s2"},{"id":"s1"}])"), Json(200, "{}")});
  // The IDs keep the order of the reply and aren't sorted. The second call gets an object where a
  // list belongs.
  EXPECT_EQ(client_->ListPrinterIDs(ctx_).value(), (std::vector<std::string>{"s2", "s1"}));
  EXPECT_FALSE(client_->ListPrinterIDs(ctx_)) << "a reply that is no list fails";

  server_->Script("POST", "/v1/api/brenk/jobs/sync-receipt/", {Json(201, "{}"), Json(201, "{}")});
  SyncReceiptJobRequest receipt{.IdempotencyKey = "r-1", .Kind = "customer_receipt", .Payload = "{}",
                                .PrintedAt = "2025-01-01T10:00:00Z"};
  // Printer and station are empty for this first call, so sent[0] lacks both keys; setting them
  // before the second call adds both between payload and printed_at.
  ASSERT_TRUE(client_->SyncReceiptJobDirect(ctx_, receipt));
  receipt.PrinterID = "p1";
  receipt.StationID = "s1";
  ASSERT_TRUE(client_->SyncReceiptJobDirect(ctx_, receipt));
  auto sent = RequestsTo("/v1/api/brenk/jobs/sync-receipt/");
  EXPECT_EQ(sent[0].body,
            R"({"idempotency_key":"r-1","kind":"customer_receipt","payload":{},"printed_at":"2025-01-01T10:00:00Z"})");
  EXPECT_EQ(sent[1].body, R"({"idempotency_key":"r-1","kind":"customer_receipt","payload":{},"printer_id":"p1",)"
                          R"("station_id":"s1","printed_at":"2025-01-01T10:00:00Z"})");
}

// IDs with reserved characters must stay one path segment, and the body must tell an unset field
// from an empty one.
TEST_F(ClientTest, LabelWriteBackEscapesIdsAndSendsOnlyGivenFields) {
  Pair();
  // The paths are given in escaped form: the slash in "a/b c" is %2F and the blank %20, and the
  // question mark in "as-1?", which would otherwise begin the query, is %3F.
  server_->Script("PATCH", "/v1/api/brenk/catalog/products/a%2Fb%20c/label/", {Json(200, "{}")});
  server_->Script("PATCH", "/v1/api/brenk/catalog/materials/42/label/", {Json(200, "{}")});
  server_->Script("PATCH", "/v1/api/brenk/catalog/assets/as-1%3F/label/", {Json(404, "{}")});

  // No fields at all still sends a request, with {} as its body. In the next call Description is
  // set but empty, so its key goes out with an empty text.
  ASSERT_TRUE(client_->UpdateLabelFields(ctx_, "a/b c", {}));
  ASSERT_TRUE(client_->UpdateMaterialLabelFields(ctx_, 42, {.Title = "Flour", .Description = ""}));
  EXPECT_FALSE(client_->UpdateAssetLabelFields(ctx_, "as-1?", {.Description = "Oven"}));

  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, "{}");
  EXPECT_EQ(requests[1].body, R"({"label_title":"Flour","label_description":""})");
  EXPECT_EQ(requests[2].body, R"({"label_description":"Oven"})");
}

// Shows the second attempt of a store call: after a 403 the client asks again, this time with the
// session token, so one GetOperatingHours call uses up both scripted replies. SignIn() runs first
// so that there is a session to use.
TEST_F(ClientTest, StoreCallsFallBackToTheStaffForm) {
  Pair();
  SignIn();
  const std::string hours = "/v1/api/operating-hours/st%2F1/";
  server_->Script("GET", hours,
                  {Json(403, R"({"message":"no"})"),
                   Json(200, R"({"is_active":true,"day_schedules":[{"day":1,"is_closed":false,"open_time":"09:00",)"
                             R"("close_time":"17:00"}],"special_hours":[{"date":"2025-12-25","is_closed":true}],)"
                             R"("timezone":"Europe/Berlin","is_open_now":true,"alert_grace_minutes":7})")});
  auto got = client_->GetOperatingHours(ctx_, "st/1");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->IsActive);
  ASSERT_EQ(got->DaySchedules.size(), 1u);
  EXPECT_EQ(got->DaySchedules[0].CloseTime, "17:00");
  EXPECT_TRUE(got->SpecialHours.at(0).IsClosed);
  EXPECT_EQ(got->GraceMinutes, 7);
  auto sent = RequestsTo(hours);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Header("X-Session-Token"), "session-1");

  const std::string count = "/v1/api/stores/incoming-orders/42/count/";
  server_->Script("GET", count, {Json(200, R"({"count":3})"), Json(500, R"({"message":"down"})")});
  EXPECT_EQ(client_->GetIncomingOrderCount(ctx_, "42").value(), 3);
  EXPECT_EQ(client_->GetIncomingOrderCount(ctx_, "42").error().Message(), "incoming orders count: down");
}

TEST_F(ClientTest, PrinterRegistrationAndStatusUpload) {
  Pair();
  server_->Script("POST", "/v1/api/brenk/printers/register/", {Json(201, R"({"id":"srv-1","created":true})")});
  auto registered = client_->RegisterPrinter(
      ctx_, {.Name = "Kitchen", .Address = "ipp://k", .Driver = "cups", .PrinterType = "thermal", .Connection = "ipp"});
  ASSERT_TRUE(registered) << registered.error().Message();
  EXPECT_EQ(registered->ID, "srv-1");
  EXPECT_EQ(server_->Requests().at(0).body, R"({"name":"Kitchen","address":"ipp://k","driver":"cups",)"
                                            R"("printer_type":"thermal","connection":"ipp"})");

  const std::string path = "/v1/api/brenk/printers/status/";
  server_->Script("POST", path, {Json(200, "{}"), Json(200, R"({"updated":0})"), Json(200, R"({"updated":null})")});
  const std::vector<PrinterStatus> statuses{{.PrinterID = "srv-1", .Status = "idle"}};
  // -1 stands for a reply without a count, whether updated is absent or null, so a caller can tell
  // it from a true 0.
  EXPECT_EQ(client_->PostPrinterStatuses(ctx_, statuses).value(), -1);
  EXPECT_EQ(client_->PostPrinterStatuses(ctx_, statuses).value(), 0);
  EXPECT_EQ(client_->PostPrinterStatuses(ctx_, statuses).value(), -1);
  EXPECT_EQ(RequestsTo(path).at(0).body, R"({"statuses":[{"printer_id":"srv-1","status":"idle"}]})");
}

// Pins the query strings of the paged calls. The replies are nearly empty because only the
// requests matter here.
TEST_F(ClientTest, CataloguePagesBuildTheirQueries) {
  Pair();
  server_->On("GET", "/v1/api/brenk/catalog/products/", [](const fakes::RecordedRequest&) { return Json(200, "{}"); });
  server_->On("GET", "/v1/api/brenk/catalog/materials/", [](const fakes::RecordedRequest&) { return Json(200, "{}"); });
  server_->On("GET", "/v1/api/brenk/catalog/assets/", [](const fakes::RecordedRequest&) { return Json(404, "{}"); });
  server_->On("GET", "/v1/api/brenk/batches/", [](const fakes::RecordedRequest&) { return Json(200, "{}"); });
  server_->On("GET", "/v1/api/brenk/catalog/collections/",
              [](const fakes::RecordedRequest&) { return Json(200, "{}"); });

  // A search drops the since value: the time is passed here too, but the first expected query
  // doesn't hold it. The next call has no search and does send it.
  ASSERT_TRUE(client_->GetProducts(ctx_, "2025-01-01 10:00:00", 2, "oat milk"));
  ASSERT_TRUE(client_->GetProducts(ctx_, "2025-01-01 10:00:00", 1));
  ASSERT_TRUE(client_->GetProducts(ctx_, "", 1));
  ASSERT_TRUE(client_->GetMaterialSnapshot(ctx_, "", 0, "", 1));
  // The ampersand in the cursor has to be escaped as %26, or it would start a new parameter: c&1
  // becomes c%261.
  ASSERT_TRUE(client_->GetMaterialSnapshot(ctx_, "c&1", 40, "u", 3));
  auto assets = client_->GetAssets(ctx_, "", 1);
  ASSERT_FALSE(assets);
  EXPECT_TRUE(assets.error().Message().starts_with("get assets: "));
  ASSERT_TRUE(client_->GetBatches(ctx_, "s", 4));
  ASSERT_TRUE(client_->GetCollections(ctx_, "", 1));

  std::vector<std::string> queries;
  for (const auto& request : server_->Requests()) queries.push_back(request.query);
  // Listed in the order of the calls above, the failed asset call included. after_id is sent even
  // when 0, while empty since and until values are left out. Collections ask for 25 a page, the
  // others for 100.
  EXPECT_EQ(queries, (std::vector<std::string>{"page=2&limit=100&query=oat+milk",
                                               "page=1&limit=100&since=2025-01-01+10%3A00%3A00",
                                               "page=1&limit=100",
                                               "after_id=0&limit=100&page=1",
                                               "after_id=40&limit=100&page=3&since=c%261&until=u",
                                               "page=1&limit=100",
                                               "page=4&limit=100&since=s",
                                               "page=1&limit=25"}));
}

TEST_F(ClientTest, CataloguePagesReadTheirRecords) {
  Pair();
  server_->Script("GET", "/v1/api/brenk/catalog/products/",
                  {Json(200, R"({"results":[{"id":5,"public_id":"p-5","name":"Oat milk","label_title":null,)"
                             R"("price":"2.50","min_age":18,"content_classes":["alcohol"],"enabled":true}],)"
                             R"("page":1,"limit":100,"total":1,"has_next":false})")});
  auto products = client_->GetProducts(ctx_, "", 1);
  ASSERT_TRUE(products) << products.error().Message();
  ASSERT_EQ(products->Results.size(), 1u);
  const Product& product = products->Results[0];
  EXPECT_FALSE(product.LabelTitle);
  EXPECT_EQ(product.Price, "2.50");
  EXPECT_EQ(product.MinAge, 18);
  EXPECT_EQ(product.ContentClasses, std::vector<std::string>{"alcohol"});
  EXPECT_EQ(products->Total, 1);

  server_->Script("GET", "/v1/api/brenk/catalog/materials/",
                  {Json(200, R"({"sync_cursor":"c2","next_after_id":77,"has_next":true,)"
                             R"("results":[{"id":7,"name":"Flour","canonical_preferred":null}]})")});
  auto materials = client_->GetMaterialSnapshot(ctx_, "", 0, "", 1);
  ASSERT_TRUE(materials) << materials.error().Message();
  EXPECT_EQ(materials->SyncCursor, "c2");
  EXPECT_EQ(materials->NextAfterID, 77);
  EXPECT_TRUE(materials->HasNext);
  EXPECT_TRUE(materials->Results.at(0).CanonicalPreferred) << "null counts as preferred";
  // An absent alias list stays unset, which differs from a list that is there but empty.
  EXPECT_FALSE(materials->Results.at(0).CanonicalAliases);

  server_->Script("POST", "/v1/api/brenk/batches/create/",
                  {Json(201, R"({"id":"b-1","batch_number":"B1","material_id":7,"product_id":null,)"
                             R"("current_quantity":12.5,"status":"draft"})")});
  // Only MaterialID is given, so the body checked at the end has no product_id. The reply holds it
  // as null, which is read as unset.
  auto batch = client_->CreateDraftBatch(ctx_, {.BatchNumber = "B1", .BatchType = "material", .MaterialID = 7});
  ASSERT_TRUE(batch) << batch.error().Message();
  EXPECT_EQ(batch->MaterialID, 7);
  EXPECT_FALSE(batch->ProductID);
  EXPECT_EQ(batch->CurrentQuantity, "12.5");
  EXPECT_EQ(RequestsTo("/v1/api/brenk/batches/create/").at(0).body,
            R"({"batch_number":"B1","batch_type":"material","material_id":7})");
}

// The IDs of what a list call read, or its failure's text.
template <typename Item, typename Key>
std::function<Result<std::vector<std::string>>()> IDsOf(std::function<Result<std::vector<Item>>()> call, Key key) {
  // Captures copies, so the returned function can be kept in the table and run later; the list
  // call is made only when it runs.
  return [call, key]() -> Result<std::vector<std::string>> {
    auto items = call();
    if (!items) return Fail(items.error());
    std::vector<std::string> ids;
    for (const Item& item : *items) ids.push_back(key(item));
    return ids;
  };
}

// Reduces a call that gives a page to one that gives the page's records, so that IDsOf can take
// it. The record type is found from Results itself: a ProductPage call becomes one giving a vector
// of Product.
template <typename Page>
std::function<Result<std::vector<typename decltype(Page::Results)::value_type>>()> ResultsOf(
    std::function<Result<Page>()> call) {
  return [call]() -> Result<std::vector<typename decltype(Page::Results)::value_type>> {
    auto page = call();
    if (!page) return Fail(page.error());
    return page->Results;
  };
}

// One bad record must cost only itself: the rest of the list is still read in order, the call
// succeeds, and the ID of what was left out is logged.
TEST_F(ClientTest, AnUnreadableRecordIsLeftOutOfEachDeviceList) {
  Pair();
  // Each reply holds one record with a member of the wrong type, such as enabled as "yes". A bad
  // value deep inside counts against the listed record: collection c-1 goes because of a position
  // within its members. In the config, though, printers are a list of their own, so p2 goes and
  // its station stays. Stations take an ID as number or text, while the printer list refuses the
  // number 3.
  const struct {
    const char* name;
    std::string path;
    std::string reply;
    std::function<Result<std::vector<std::string>>()> ids;
    std::vector<std::string> expected;
    std::string left_out;  // the logged ID
  } cases[] = {
      {"products", "/v1/api/brenk/catalog/products/",
       R"({"results":[{"id":1,"public_id":"p-1"},{"id":2,"public_id":"p-2","enabled":"yes"},{"id":3,"public_id":"p-3"}],)"
       R"("total":3})",
       IDsOf<Product>(ResultsOf<ProductPage>([&] { return client_->GetProducts(ctx_, "", 1); }),
                      [](const Product& p) { return p.PublicID; }),
       {"p-1", "p-3"}, "2"},
      {"materials", "/v1/api/brenk/catalog/materials/",
       R"({"results":[{"id":7,"name":"Flour"},{"id":8,"canonical_aliases":"rye"},{"id":9,"name":"Salt"}]})",
       IDsOf<Material>(ResultsOf<MaterialPage>([&] { return client_->GetMaterialSnapshot(ctx_, "", 0, "", 1); }),
                       [](const Material& m) { return std::to_string(m.ID); }),
       {"7", "9"}, "8"},
      {"assets", "/v1/api/brenk/catalog/assets/",
       R"({"results":[{"id":1,"public_id":"a-1"},{"id":2,"public_id":"a-2","status":false}]})",
       IDsOf<ApiAsset>(ResultsOf<AssetPage>([&] { return client_->GetAssets(ctx_, "", 1); }),
                       [](const ApiAsset& a) { return a.PublicID; }),
       {"a-1"}, "2"},
      {"batches", "/v1/api/brenk/batches/",
       R"({"results":[{"id":"b-1","material_id":"seven"},{"id":"b-2"}]})",
       IDsOf<ApiBatch>(ResultsOf<BatchPage>([&] { return client_->GetBatches(ctx_, "", 1); }),
                       [](const ApiBatch& b) { return b.ID; }),
       {"b-2"}, "b-1"},
      {"collections", "/v1/api/brenk/catalog/collections/",
       R"({"results":[{"id":"c-1","members":[{"position":"first"}]},{"id":"c-2","members":[]}]})",
       IDsOf<Collection>(ResultsOf<CollectionPage>([&] { return client_->GetCollections(ctx_, "", 1); }),
                         [](const Collection& c) { return c.ID; }),
       {"c-2"}, "c-1"},
      {"pending jobs", "/v1/api/brenk/jobs/pending/",
       R"([{"id":"j1","station_id":"three"},{"id":"j2","kind":"customer_receipt"}])",
       IDsOf<PendingJob>([&] { return client_->GetPendingJobs(ctx_); }, [](const PendingJob& j) { return j.ID; }),
       {"j2"}, "j1"},
      {"printers", "/v1/api/brenk/printers/", R"([{"id":"s2"},{"id":3},{"id":"s1"}])",
       IDsOf<std::string>([&] { return client_->ListPrinterIDs(ctx_); }, [](const std::string& id) { return id; }),
       {"s2", "s1"}, "3"},
      {"shipping labels", "/v1/api/brenk/shipping/labels/",
       R"([{"shipment_public_id":"sh-1","printed":"no"},{"shipment_public_id":"sh-2"}])",
       IDsOf<ShippingLabelListItem>([&] { return client_->GetShippingLabels(ctx_, ""); },
                                    [](const ShippingLabelListItem& l) { return l.ShipmentPublicID; }),
       {"sh-2"}, "sh-1"},
      {"stations", "/v1/api/brenk/config/",
       R"({"store_id":1,"stations":[{"id":1,"name":"Grill"},{"id":2,"name":["Bar"]},{"id":"3","name":"Pass"}]})",
       IDsOf<StationConfig>(
           [&]() -> Result<std::vector<StationConfig>> {
             auto config = client_->GetConfig(ctx_);
             if (!config) return Fail(config.error());
             return config->Stations;
           },
           [](const StationConfig& s) { return s.ID; }),
       {"1", "3"}, "2"},
      {"station printers", "/v1/api/brenk/config/",
       R"({"stations":[{"id":1,"printers":[{"printer_id":"p1"},{"printer_id":"p2","priority":"high"},)"
       R"({"printer_id":"p3"}]}]})",
       IDsOf<PrinterAssignment>(
           [&]() -> Result<std::vector<PrinterAssignment>> {
             auto config = client_->GetConfig(ctx_);
             if (!config) return Fail(config.error());
             // at(0) relies on the station itself having been kept although one of its printers is
             // unreadable.
             return config->Stations.at(0).Printers;
           },
           [](const PrinterAssignment& p) { return p.PrinterID; }),
       {"p1", "p3"}, "p2"},
  };
  for (const auto& c : cases) {
    // Set just before the call, since both config cases share a path and each needs its own reply.
    server_->Script("GET", c.path, {Json(200, c.reply)});
    // The log keeps growing across the cases, so the count before the call is needed to see that
    // exactly one line was added.
    const std::size_t before = log_.WithMessage("unreadable list record left out").size();
    auto ids = c.ids();
    ASSERT_TRUE(ids) << c.name << ": " << ids.error().Message();
    EXPECT_EQ(*ids, c.expected) << c.name;
    const auto logged = log_.WithMessage("unreadable list record left out");
    ASSERT_EQ(logged.size(), before + 1) << c.name;
    // The logged ID is in quotes whatever its type in the reply, so the number 2 is looked for as
    // "id":"2".
    EXPECT_NE(logged.back().find(R"("id":")" + c.left_out + R"(")"), std::string::npos) << logged.back();
  }
}

}  // namespace
}  // namespace qb::connect::testing
