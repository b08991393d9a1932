/*
 * Tests the derivation functions directly, and PrinterSync against a fake server with a printer
 * repository on the fixture's database. The server's default handler numbers registrations as they
 * arrive, so the order of requests decides which backend ID a printer gets. Scripted replies are
 * used up in order, one per request, which ties each script to the sequence of calls after it.
 * NewRegistrations moves a mark on every call, so each expectation covers only what was sent since
 * the one before.
 */
#include "internal/modules/connect/printer_sync.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "internal/base/text.h"
#include "internal/jsonx/document.h"
#include "internal/modules/connect/printer_registration.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/process/runner.h"

namespace qb::connect::testing {
namespace {

using ::testing::ElementsAre;
using namespace std::string_literals;

constexpr char kRegisterPath[] = "/v1/api/brenk/printers/register/";
constexpr char kStatusPath[] = "/v1/api/brenk/printers/status/";
// This path is a prefix of the two above, so counting list requests relies on RequestsTo comparing
// whole paths.
constexpr char kListPath[] = "/v1/api/brenk/printers/";

// The default driver contains neither "a4" nor "pdf", so the derived type is "thermal" unless the
// name or address says otherwise. The "receipt" type set here plays no part in the derivation.
print::Printer NamedPrinter(std::string name, std::string address, std::string driver = "os_driver") {
  print::Printer printer;
  printer.Name = std::move(name);
  printer.Address = std::move(address);
  printer.Driver = std::move(driver);
  printer.Type = "receipt";
  return printer;
}

TEST(PrinterRegistrationTest, TypeAndConnectionComeFromNameDriverAndAddress) {
  struct Case {
    const char* name;
    const char* driver;
    const char* address;
    const char* type;
    const char* connection;
  };
  const Case cases[] = {
      {"Kitchen", "os_driver", "usb://Star/TSP100", "thermal", "usb"},
      {"Office pdf", "os_driver", "Office", "a4", "usb"},
      {"Back office", "A4 laser", "ipps://printer.local/ipp/print", "a4", "ipp"},
      {"Front", "os_driver", "IPP://front.local", "thermal", "ipp"},
      {"Front", "os_driver", "https://front.local:631/printers/x", "thermal", "ipp"},
      {"Bar", "os_driver", "socket://10.0.0.5:9100", "thermal", "tcp"},
      {"Bar", "os_driver", "10.0.0.5:9100", "thermal", "tcp"},
      {"Bar", "os_driver", "Bar-Printer.local:9100", "thermal", "tcp"},
      {"Bar", "os_driver", "10.0.0.5:123456", "thermal", "usb"},  // six digits are no port
      {"Bar", "os_driver", "bar_queue:9100", "thermal", "usb"},   // "_" is no host letter
      {"Bar", "os_driver", "EPSON_TM_T20", "thermal", "usb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DerivePrinterType(c.name, c.driver, c.address), c.type) << c.name << " " << c.address;
    EXPECT_EQ(DeriveConnection(c.address), c.connection) << c.address;
  }
}

TEST(PrinterRegistrationTest, GroupsByTrimmedAddressInOrderOfFirstUse) {
  // Five printers make two groups of two: " Q1 " and "Q1" meet after trimming, and the blank
  // address is dropped. The no-break space before the last "Q2" shows that trimming covers more
  // than ASCII white space.
  auto groups = GroupByAddress({NamedPrinter("Bar", " Q1 "), NamedPrinter("Grill", "Q2"), NamedPrinter("Kitchen", "Q1"),
                                NamedPrinter("Void", " \t "), NamedPrinter("Wine", "\u00a0Q2")});
  // An assertion rather than an expectation, because the lines below index both groups.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Address, "Q1");
  EXPECT_EQ(groups[0].Printers.size(), 2u);
  EXPECT_EQ(groups[0].Printers[0].Name, "Bar");
  EXPECT_EQ(groups[1].Address, "Q2");
  EXPECT_EQ(groups[1].Printers.size(), 2u);

  RegisterPrinterRequest request = RegistrationFor(groups[0]);
  EXPECT_EQ(request.Name, "Bar");
  // Bar's own address is " Q1 "; the request takes the trimmed one from the group.
  EXPECT_EQ(request.Address, "Q1");
  EXPECT_EQ(request.Driver, "os_driver");
  EXPECT_EQ(request.PrinterType, "thermal");
  EXPECT_EQ(request.Connection, "usb");
}

// Has the openssl program compute the digest, so the expected value does not come from the code
// under test. The program must be available where the tests run.
TEST(PrinterRegistrationTest, HashIsTheFirstHalfOfTheDigestOfTheNulJoinedFields) {
  testsupport::TempDir dir;
  const RegisterPrinterRequest request{.Name = "Kitchen",
                                       .Address = "socket://10.0.0.5:9100",
                                       .Driver = "os_driver",
                                       .PrinterType = "thermal",
                                       .Connection = "tcp",
                                       .Capabilities = {}};
  // The s suffix keeps the text beyond the first NUL, where a plain literal would be cut off. No
  // field after a "\0" may start with a digit from 0 to 7 here, as the digit would become part of
  // the escape.
  testsupport::WriteFile(dir.path() / "fields", "Kitchen\0socket://10.0.0.5:9100\0thermal\0tcp\0store-7\0dev-1"s);
  // With -r the digest comes first in the output, so the first 32 characters are half of its 64
  // digits.
  auto digest = process::RunStdout(Context::Background(),
                                   {.program = "openssl", .args = {"dgst", "-sha256", "-r", dir.File("fields")}});
  ASSERT_TRUE(digest && digest->Success()) << (digest ? digest->combined : digest.error().Message());
  EXPECT_EQ(RegistrationHash(request, "store-7", "dev-1"), digest->combined.substr(0, 32));

  RegisterPrinterRequest other_driver = request;
  // Each variation changes a single input: the driver must leave the hash alone, the store and the
  // device must each change it.
  other_driver.Driver = "another";
  EXPECT_EQ(RegistrationHash(other_driver, "store-7", "dev-1"), RegistrationHash(request, "store-7", "dev-1"));
  EXPECT_NE(RegistrationHash(request, "store-8", "dev-1"), RegistrationHash(request, "store-7", "dev-1"));
  EXPECT_NE(RegistrationHash(request, "store-7", "dev-2"), RegistrationHash(request, "store-7", "dev-1"));
}

// Shares the repository, credentials and database with the PrinterSync under test, so a test can
// change stored data between two passes and watch how the next one reacts.
class PrinterSyncTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    repo_ = std::make_shared<print::PrinterRepo>(*db_, *clock_);
    sync_ = std::make_unique<PrinterSync>(repo_, client_, auth_, log_.Logger());
    // Every registration gets a new backend ID.
    server_->On("POST", kRegisterPath, [this](const fakes::RecordedRequest&) {
      // The counter is raised before use, so the nth registration gets ServerID(n), starting with
      // 1. The doubled braces come out as single ones.
      return Json(201, fmt::format(R"({{"id":"{}","created":true}})", ServerID(++registered_)));
    });
  }

  // Padding to twelve digits keeps the UUID form, without which SyncStatuses would leave the
  // printer out. ServerID(3) ends in "000000000003".
  static std::string ServerID(int n) { return fmt::format("00000000-0000-4000-8000-{:012d}", n); }

  print::Printer Add(std::string name, std::string address) {
    print::Printer printer = NamedPrinter(std::move(name), std::move(address));
    EXPECT_TRUE(repo_->Save(ctx_, printer));
    // Returned after the save, as tests look the printer up by the ID on this copy.
    return printer;
  }

  // Reads the row afresh, because a copy from Add does not show what a sync has written since. The
  // ID must belong to a saved printer, as the result is dereferenced unchecked.
  print::Printer Stored(const std::string& id) { return *repo_->Get(ctx_, id); }

  // The names of the printers registered since the last call.
  std::vector<std::string> NewRegistrations() {
    std::vector<std::string> names;
    auto sent = RequestsTo(kRegisterPath);
    for (std::size_t i = seen_; i < sent.size(); ++i) {
      auto body = jsonx::Parse(sent[i].body);
      names.emplace_back(*body->Root().Find("name")->AsText());
    }
    // A call whose result is ignored still moves the mark and so skips everything sent so far.
    seen_ = sent.size();
    return names;
  }

  std::shared_ptr<print::PrinterRepo> repo_;
  std::unique_ptr<PrinterSync> sync_;
  std::atomic<int> registered_{0};
  std::size_t seen_ = 0;
};

// Follows the same printers through first registration, an unchanged pass, a rename, a new pairing
// and a forget. Each step starts from the hashes the last one stored, so the steps cannot be
// reordered freely.
TEST_F(PrinterSyncTest, RegistersEachAddressOnceAndOnlyAgainWhenItChanges) {
  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  EXPECT_TRUE(RequestsTo(kRegisterPath).empty()) << "an unpaired till registers nothing";

  Pair();
  print::Printer label = Add("Kitchen label", "Kitchen_Queue ");
  print::Printer receipt = Add("Kitchen receipt", " Kitchen_Queue");
  print::Printer bar = Add("Bar", "socket://10.0.0.5:9100");
  Add("Nowhere", "   ");

  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  // Bar comes first although it was added last, so the repository does not list in order of
  // insertion. "Kitchen label" is listed before "Kitchen receipt" and speaks for their shared
  // queue, and "Nowhere" has a blank address and is not sent.
  EXPECT_THAT(NewRegistrations(), ElementsAre("Bar", "Kitchen label"));
  EXPECT_EQ(RequestsTo(kRegisterPath)[1].body,
            R"({"name":"Kitchen label","address":"Kitchen_Queue","driver":"os_driver","printer_type":"thermal",)"
            R"("connection":"usb"})");
  const std::string kitchen_hash =
      RegistrationHash(RegistrationFor({"Kitchen_Queue", {Stored(label.ID)}}), "42", "dev-1");
  for (const std::string& id : {label.ID, receipt.ID}) {
    // Both kitchen printers carry the ID from the second request, since Bar took the first.
    EXPECT_EQ(Stored(id).ServerID, ServerID(2));
    EXPECT_EQ(*repo_->RegistrationHash(ctx_, id), kitchen_hash);
  }
  EXPECT_EQ(Stored(bar.ID).ServerID, ServerID(1));

  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  EXPECT_TRUE(NewRegistrations().empty()) << "nothing changed";

  // A save resets the hash; a rename changes it.
  print::Printer renamed = Stored(bar.ID);
  renamed.Name = "Bar 2";
  ASSERT_TRUE(repo_->Save(ctx_, renamed));
  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  EXPECT_THAT(NewRegistrations(), ElementsAre("Bar 2"));

  // Pairing to another store registers everything afresh.
  ASSERT_TRUE(auth_->Save(ctx_, {.DeviceID = "dev-1",
                                 .StoreID = "43",
                                 .AccessToken = "device-access",
                                 .RefreshToken = "device-refresh",
                                 .ExpiresAt = clock_->Now() + 1h}));
  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  EXPECT_THAT(NewRegistrations(), ElementsAre("Bar 2", "Kitchen label"));

  // Neither printers nor credentials change after the last pass, so only the cleared hashes can
  // cause the new requests.
  sync_->ForgetRegistrations(ctx_);
  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  EXPECT_THAT(NewRegistrations(), ElementsAre("Bar 2", "Kitchen label"));
}

TEST_F(PrinterSyncTest, AFailedOrIdlessRegistrationStoresNothingAndIsSentAgain) {
  Pair();
  print::Printer bar = Add("Bar", "Bar_Queue");
  print::Printer grill = Add("Grill", "Grill_Queue");
  // Each pass uses two replies, Bar's first. The first pass gets the 500 and the blank ID, the
  // second the two usable IDs.
  server_->Script("POST", kRegisterPath,
                  {Json(500, "{}"), Json(201, R"({"id":" ","created":true})"), Json(201, R"({"id":"b-1"})"),
                   Json(201, R"({"id":"g-1"})")});

  ASSERT_TRUE(sync_->RegisterPrinters(ctx_)) << "registration failures never fail the pass";
  EXPECT_THAT(NewRegistrations(), ElementsAre("Bar", "Grill"));
  // An error reply and a blank ID log the same message, hence two entries.
  EXPECT_EQ(log_.WithMessage("register printer failed").size(), 2u);
  for (const std::string& id : {bar.ID, grill.ID}) {
    EXPECT_FALSE(Stored(id).ServerID);
    // A printer that was never registered reads back an empty hash, not an error.
    EXPECT_EQ(*repo_->RegistrationHash(ctx_, id), "");
  }

  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  EXPECT_THAT(NewRegistrations(), ElementsAre("Bar", "Grill"));
  EXPECT_EQ(Stored(bar.ID).ServerID, "b-1");
  EXPECT_EQ(Stored(grill.ID).ServerID, "g-1");
}

TEST_F(PrinterSyncTest, StatusesGoOnlyForUUIDsAndWhatTheBackendLacksRegistersAgain) {
  Pair();
  std::vector<print::Printer> printers = {Add("A", "QA"), Add("B", "QB"), Add("C", "QC"), Add("D", "QD")};
  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  // Skips the four first registrations, which gave A to D the IDs 1 to 4, so that later only C is
  // expected.
  NewRegistrations();
  // The rows are changed by SQL because a Save would reset the hashes and cause extra
  // registrations. D's ID is no longer a UUID, so three statuses are sent instead of four.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE printers SET server_id = 'legacy-7' WHERE name = 'D'"));
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE printers SET status = 'online' WHERE name = 'A'"));

  // The four replies to three sent statuses are one short, complete, without a count, and two
  // short. Only the first and last ask for the list, which answers once and then fails with 503.
  server_->Script(
      "POST", kStatusPath,
      {Json(200, R"({"updated":2})"), Json(200, R"({"updated":3})"), Json(200, "{}"), Json(200, R"({"updated":1})")});
  // The backend lists B in upper case and has lost C.
  server_->Script(
      "GET", kListPath,
      {Json(200, fmt::format(R"([{{"id":"{}"}},{{"id":"{}"}}])", ServerID(1), AsciiUpper(ServerID(2)))), Json(503, "{}")});

  ASSERT_TRUE(sync_->SyncStatuses(ctx_));
  EXPECT_EQ(
      RequestsTo(kStatusPath)[0].body,
      fmt::format(R"({{"statuses":[{{"printer_id":"{}","status":"online"}},{{"printer_id":"{}","status":"unknown"}},)"
                  R"({{"printer_id":"{}","status":"unknown"}}]}})",
                  ServerID(1), ServerID(2), ServerID(3)));
  EXPECT_EQ(*repo_->RegistrationHash(ctx_, printers[2].ID), "");
  // B keeps its hash because its upper-case ID in the list is matched regardless of letter case.
  EXPECT_NE(*repo_->RegistrationHash(ctx_, printers[1].ID), "");
  // C gets a fresh UUID from this pass, so the following syncs send three statuses again and a
  // count of 3 is complete.
  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  EXPECT_THAT(NewRegistrations(), ElementsAre("C"));

  ASSERT_TRUE(sync_->SyncStatuses(ctx_));  // all matched
  ASSERT_TRUE(sync_->SyncStatuses(ctx_));  // no count
  EXPECT_EQ(RequestsTo(kListPath).size(), 1u) << "only a short count asks for the list";

  // When the list cannot be had, every printer registers again.
  ASSERT_TRUE(sync_->SyncStatuses(ctx_));
  EXPECT_TRUE(log_.Has("dresk is missing a registered printer; re-registering all"));
  ASSERT_TRUE(sync_->RegisterPrinters(ctx_));
  // D registers as well although its status was never sent, because without a list the hashes of
  // all printers are cleared.
  EXPECT_THAT(NewRegistrations(), ElementsAre("A", "B", "C", "D"));

  server_->Script("POST", kStatusPath, {Json(500, "{}")});
  // A failed upload fails the call, unlike a failed registration, which is only logged.
  EXPECT_FALSE(sync_->SyncStatuses(ctx_));
  EXPECT_TRUE(log_.Has("printer status sync failed"));
}

}  // namespace
}  // namespace qb::connect::testing
