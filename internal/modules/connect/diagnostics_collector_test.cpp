/*
 * Checks the health record against a migrated database and against sources that throw, block or
 * report too much. The collector tests start from options with fixed machine values, change the
 * part they are about, collect, and compare the record with the rows or functions they set up;
 * failures are also looked up in a captured log. The blocking source is held by a promise, so the
 * time-out does not depend on a slow machine. The last test uses the routing of the machine it
 * runs on, and stops early where loopback is the only IPv4 address.
 */
#include "internal/modules/connect/diagnostics_collector.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <future>
#include <stdexcept>
#include <tuple>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/clock/fake_clock.h"
#include "internal/modules/connect/system_version.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Over the package's fixture for its migrated database.
class DiagnosticsCollectorTest : public testing::ClientTest {
 protected:
  // The log outlives the test while a late collection task may still write.
  logging::Logger Logger() {
    // The handler holds the log by its own shared_ptr, which keeps it alive for a late task. The
    // level has to be debug, since the collector logs its failures at that level.
    return logging::Logger(logging::NewJsonHandler([log = kept_log_](std::string_view line) { log->Writer()(line); },
                                                   std::make_shared<logging::LevelVar>(logging::Level::kDebug)));
  }

  // Every default but the ones that read this machine, and a budget that only
  // a blocked collection runs out of.
  DiagnosticsOptions Options() {
    // The blanks and line break around the version are there to check the trimming.
    return {.store = db_,
            .logger = Logger(),
            .os_version = [] { return std::string(" Debian GNU/Linux 12 (bookworm) \n"); },
            .local_ip = [](const Context&) { return std::string("192.168.1.20"); },
            .budget = 30s};
  }

  void Exec(const std::string& sql) { ASSERT_TRUE(db_->Exec(ctx_, sql)) << sql; }

  std::shared_ptr<testsupport::CapturedLog> kept_log_ = std::make_shared<testsupport::CapturedLog>();
};

TEST_F(DiagnosticsCollectorTest, FillsEveryFieldAndCountsZeroForEmptyQueues) {
  DiagnosticsCollector collector(Options());
  Diagnostics record = collector.Collect(ctx_);
  EXPECT_EQ(record.OSVersion, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(record.LocalIP, "192.168.1.20");
  EXPECT_GE(record.UptimeSeconds, 0);
  ASSERT_TRUE(record.Peripherals) << "no function gives an empty list, not null";
  EXPECT_TRUE(record.Peripherals->empty());
  // Comparing with 0 also checks that a count is there at all, since none is not equal to 0.
  EXPECT_EQ(record.PendingSyncCount, 0);
  EXPECT_EQ(record.PendingPrintCount, 0);

  DiagnosticsOptions storeless = Options();
  // Without a store nothing is counted, so the fields are none and not 0.
  storeless.store = nullptr;
  Diagnostics without_store = DiagnosticsCollector(std::move(storeless)).Collect(ctx_);
  EXPECT_FALSE(without_store.PendingSyncCount);
  EXPECT_FALSE(without_store.PendingPrintCount);
}

TEST_F(DiagnosticsCollectorTest, CountsTheRowsStillToSyncOrPrintInEveryTable) {
  // One row per status, with the status as its id: queued, syncing and failed are still open, the
  // other two are not.
  for (const char* status : {"queued", "syncing", "failed", "synced", "rejected"}) {
    Exec(
        fmt::format("INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status) "
                    "VALUES ('{0}', 'k-{0}', 'r', 's', '{{}}', '{0}')",
                    status));
  }
  // The first four phases count; synced and dismissed do not.
  for (const char* phase : {"sending", "queued_request", "queued_offline", "stranded", "synced", "dismissed"}) {
    Exec(
        fmt::format("INSERT INTO order_voids (client_request_id, kind, phase, created_at, updated_at) "
                    "VALUES ('{0}', 'order', '{0}', '', '')",
                    phase));
  }
  // p1 and p2 count. p3 is synced already and p4 is local only, so both are left out.
  for (auto [payment, synced, local_only] : {std::tuple{"p1", 0, 0}, {"p2", 0, 0}, {"p3", 1, 0}, {"p4", 0, 1}}) {
    Exec(
        fmt::format("INSERT INTO order_void_returns (client_request_id, payment_id, synced, local_only, confirmed_at) "
                    "VALUES ('v', '{}', {}, {}, '')",
                    payment, synced, local_only));
  }
  // Two pending rows in each of the two tables; here, unlike for offline orders, failed does not
  // count.
  for (const char* status : {"pending", "pending", "synced", "failed"}) {
    Exec(fmt::format("INSERT INTO label_writeback_queue (product_public_id, status) VALUES ('p', '{}')", status));
    Exec(fmt::format("INSERT INTO material_label_writeback_queue (material_id, status) VALUES (1, '{}')", status));
  }
  // a and b count. d has no synced_at either, but its status keeps it out.
  Exec(
      "INSERT INTO asset_label_writeback_queue (public_id, synced_at, status) VALUES ('a', NULL, 'pending'), "
      "('b', NULL, 'pending'), ('c', datetime('now'), 'synced'), ('d', NULL, 'failed')");
  Exec("INSERT INTO printers (id, name, address) VALUES ('pr', 'Front', 'Front_Queue')");
  // The first five count, held included; printed and failed do not.
  for (const char* status : {"pending", "rendering", "printing", "retrying", "held", "printed", "failed"}) {
    Exec(
        fmt::format("INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec) "
                    "VALUES ('l-{0}', 'l-{0}', 'pr', '{0}', '{{}}', '{{}}')",
                    status));
  }
  // queued, rendering and printing count; skipped, like printed, does not.
  for (const char* status : {"queued", "rendering", "printing", "printed", "skipped"}) {
    Exec(
        fmt::format("INSERT INTO receipt_jobs (id, idempotency_key, printer_id, status, payload) "
                    "VALUES ('r-{0}', 'r-{0}', 'pr', '{0}', '{{}}')",
                    status));
  }

  DiagnosticsCollector collector(Options());
  Diagnostics record = collector.Collect(ctx_);
  // offline 3 + voids 4 + returns 2 + label 2 + material 2 + asset 2
  EXPECT_EQ(record.PendingSyncCount, 15);
  // label jobs 5 + receipt jobs 3
  EXPECT_EQ(record.PendingPrintCount, 8);

  // A table that cannot be read is left out of its sum and logged.
  Exec("DROP TABLE offline_orders");
  // The 3 offline orders drop out of the 15, and the other five tables are still summed.
  EXPECT_EQ(collector.Collect(ctx_).PendingSyncCount, 12);
  auto failed = kept_log_->WithMessage("heartbeat diagnostics count failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_THAT(failed[0], ::testing::HasSubstr(R"("source":"offline_orders")"));
  EXPECT_THAT(failed[0], ::testing::HasSubstr(R"("field":"pending_sync_count")"));
  Exec("DROP TABLE print_jobs");
  Exec("DROP TABLE receipt_jobs");
  EXPECT_FALSE(collector.Collect(ctx_).PendingPrintCount) << "no count read at all leaves the field out";
}

TEST_F(DiagnosticsCollectorTest, PeripheralsAreCutToTwentyWithKnownKindsAndShortNames) {
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\u00e9";
  const std::string long_name = " " + std::string(67, 'a') + accents + " ";  // 147 bytes, 2 of them blanks
  DiagnosticsCollector collector(Options());
  collector.SetPeripheralsFunc([&] {
    std::vector<Peripheral> reported = {{"scale", "  Counter scale ", true},
                                        {"Scale", "Upper", false},
                                        {"printer", "Kitchen", true},
                                        {"card_reader", long_name, true}};
    // 4 + 21 makes 25 reported, of which 20 stay, so the last one kept, at index 19, is scanner 19
    // - 4 = 15.
    for (int i = 0; i < 21; ++i) reported.push_back({"scanner", fmt::format("Scanner {}", i), false});
    return reported;
  });
  Diagnostics record = collector.Collect(ctx_);
  ASSERT_TRUE(record.Peripherals);
  const auto& peripherals = *record.Peripherals;
  ASSERT_EQ(peripherals.size(), 20u);
  EXPECT_EQ(peripherals[0].Kind, "scale");
  EXPECT_EQ(peripherals[0].Name, "Counter scale");
  EXPECT_TRUE(peripherals[0].Connected);
  EXPECT_EQ(peripherals[1].Kind, "other") << "letter case counts";
  EXPECT_EQ(peripherals[2].Kind, "other");
  // Trimmed, the name is 67 letters and 40 two-byte accents, 147 bytes. The cut keeps 67 + 26 * 2
  // = 119, since a 27th accent would end at byte 121.
  EXPECT_EQ(peripherals[3].Name, std::string(67, 'a') + accents.substr(0, 52))
      << "119 bytes: the next character would end past 120";
  EXPECT_EQ(peripherals[19].Name, "Scanner 15");

  // A function that throws gives an empty list, not null, and the message of its exception reaches
  // the log.
  collector.SetPeripheralsFunc([]() -> std::vector<Peripheral> { throw std::runtime_error("scale port gone"); });
  record = collector.Collect(ctx_);
  ASSERT_TRUE(record.Peripherals);
  EXPECT_TRUE(record.Peripherals->empty());
  EXPECT_THAT(kept_log_->WithMessage("heartbeat diagnostics peripherals failed"),
              ElementsAre(::testing::HasSubstr("scale port gone")));
}

TEST_F(DiagnosticsCollectorTest, AFieldWhoseSourceThrowsStaysEmpty) {
  DiagnosticsOptions options = Options();
  options.os_version = []() -> std::string { throw std::runtime_error("no version"); };
  options.local_ip = [](const Context&) -> std::string { throw std::runtime_error("no socket"); };
  Diagnostics record = DiagnosticsCollector(std::move(options)).Collect(ctx_);
  EXPECT_EQ(record.OSVersion, "");
  EXPECT_EQ(record.LocalIP, "");
  EXPECT_EQ(record.PendingSyncCount, 0) << "the other fields are still filled";
  auto failed = kept_log_->WithMessage("heartbeat diagnostics field failed");
  // One record for each failed field, in the order the collector reads them.
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_THAT(failed[0], ::testing::HasSubstr(R"("field":"os_version")"));
  EXPECT_THAT(failed[1], ::testing::HasSubstr(R"("field":"local_ip")"));
}

TEST_F(DiagnosticsCollectorTest, ABlockedCollectionGivesTheInMemoryRecordWithinTheBudget) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  DiagnosticsOptions options = Options();
  options.budget = 100ms;
  // The function waits on its own copy of the shared future, so a late task can still use it after
  // the test's locals are gone.
  options.peripherals = [released] {
    released.wait();
    return std::vector<Peripheral>{{"scale", "Late", true}};
  };
  DiagnosticsCollector collector(std::move(options));
  Diagnostics record = collector.Collect(ctx_);  // returns although the function still blocks
  EXPECT_FALSE(record.Peripherals) << "null after a time-out";
  // The address had been read before the function blocked, but nothing from an unfinished record
  // is handed over.
  EXPECT_EQ(record.LocalIP, "");
  EXPECT_FALSE(record.PendingSyncCount);
  EXPECT_FALSE(record.PendingPrintCount);
  EXPECT_GE(record.UptimeSeconds, 0);
  EXPECT_EQ(record.OSVersion, SystemVersionIfRead());
  EXPECT_TRUE(kept_log_->Has("heartbeat diagnostics timed out; sending the in-memory fields only"));

  // A caller's context that ends first ends the wait too.
  auto [cancelled, cancel] = WithCancel(ctx_);
  cancel();
  // The function still blocks, so the null list can only come from giving up the wait.
  EXPECT_FALSE(collector.Collect(cancelled).Peripherals);

  // The late tasks go on into slots nobody reads; the records returned are
  // copies of their own.
  release.set_value();
}

TEST_F(DiagnosticsCollectorTest, UptimeCountsWholeSecondsAndNeverGoesBelowZero) {
  // An hour before the start would give -3600 s, which is reported as 0.
  auto clock = std::make_shared<clock::FakeClock>(ProcessStartTime() - 1h);
  DiagnosticsOptions options = Options();
  options.clock = clock;
  DiagnosticsCollector collector(std::move(options));
  EXPECT_EQ(collector.Collect(ctx_).UptimeSeconds, 0) << "a clock set back before the start";
  // 90.9 s counts as 90: the part of a second is dropped, not rounded.
  clock->Set(ProcessStartTime() + 90s + 900ms);
  EXPECT_EQ(collector.Collect(ctx_).UptimeSeconds, 90);
}

// This machine's first IPv4 address that is not loopback, if it has one.
std::string NonLoopbackAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    // The address is in network byte order; once converted, its top byte is 127 for every loopback
    // address.
    if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    // The text is copied into `found`, which ends the loop and stays valid after the list is
    // freed.
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

TEST(LocalIPTest, TheRouteToTheProbeNamesTheLocalAddress) {
  const Context ctx = Context::Background();
  // The first three checks need no other interface, so they come before the skip and run on any
  // machine.
  EXPECT_EQ(DetectLocalIP(ctx, "127.0.0.1"), "") << "loopback is never reported";
  EXPECT_EQ(DetectLocalIP(ctx, "0.0.0.0"), "");
  EXPECT_EQ(DetectLocalIP(ctx, "probe.example"), "") << "only an address, never a name to look up";
  auto [ended, cancel] = WithCancel(ctx);
  cancel();
  // A route to one of this machine's own addresses stays on this machine.
  const std::string own = NonLoopbackAddress();
  if (own.empty()) GTEST_SKIP() << "this machine has only a loopback interface";
  // Shows that this address is found with a live context, so the empty result on the next line is
  // due to the ended one.
  EXPECT_EQ(DetectLocalIP(ctx, own), own);
  EXPECT_EQ(DetectLocalIP(ended, own), "");
}

}  // namespace
}  // namespace qb::connect
