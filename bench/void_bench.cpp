// The void engine's hot paths. Records lists 5,000 voids for the screens,
// beside plainly copying the same records: the floor of handing out deep
// copies. An idle sync pass over the same settled voids (signed in, online,
// nothing to send or poll) beside Records of the same manager. LocalStationSent asks whether a sale that never went to a kitchen
// did (the worst case: every query runs to its end) over 30,000 receipt jobs
// and their ledger rows, beside one COUNT(*) of the receipt jobs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "internal/clock/real_clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/voids/records/void_station_sent.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

namespace {

using namespace std::chrono_literals;
using qb::checkout::VoidRecord;

// Keep this a multiple of ten: every tenth record belongs to another store, and BM_Records expects
// exactly 5,000 - 500 = 4,500 in its list.
constexpr int kRecords = 5000;
constexpr int kJobs = 30000;

// A migrated store in a temporary directory of its own, removed with the object. The process ID in
// the directory's name keeps two runs at the same time apart, and the fixture's name keeps the two
// fixtures apart.
class Database {
 public:
  explicit Database(const char* name) {
    dir_ = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    db_ = std::move(qb::store::Open((dir_ / "bench.db").string(), qb::logging::Discard()).value());
    if (!qb::store::RunMigrations(ctx_, db_->DB(), qb::logging::Discard())) std::abort();
  }
  // The store is let go before its directory is removed; left to the member's own destruction, it
  // would still be held while its files are deleted. Whoever shares the pointer has to drop it
  // earlier still.
  ~Database() {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  const std::shared_ptr<qb::store::SQLiteStore>& db() const { return db_; }
  const qb::Context& ctx() const { return ctx_; }

 private:
  const qb::Context ctx_ = qb::Context::Background();
  std::filesystem::path dir_;
  std::shared_ptr<qb::store::SQLiteStore> db_;
};

// Ends the process when a step of the preparation fails, naming the step, so that no figure is
// measured over half-filled tables.
void Check(const qb::Status& status, const char* step) {
  if (status) return;
  std::fprintf(stderr, "%s: %s\n", step, status.error().Message().c_str());
  std::abort();
}

// A settled void of a sale of three lines paid in two ways.
VoidRecord SettledVoid(int i, std::chrono::system_clock::time_point at) {
  const std::string n = std::to_string(i);
  // Records 0, 10, 20 and so on go to store s-2, the others to s-1, so that listing for s-1 has
  // something to leave out.
  VoidRecord record{.ClientRequestID = "crid-" + n, .VoidID = "v-" + n, .Kind = "order",
                    .StoreID = i % 10 == 0 ? "s-2" : "s-1", .OrderID = "o-" + n, .OrderNumber = "10" + n,
                    .ReasonCode = "wrong_items", .Phase = "synced", .Status = "completed",
                    .RequestedBy = "Ada Lovelace", .RequestedEmail = "ada@example.com", .RequestedID = "7"};
  // The amounts agree with each other: the lines make 10.00 + 5.50 + 10.00 = 25.50, and so do the
  // payments, 10.00 + 15.50.
  record.Target = {.OrderID = record.OrderID, .OrderNumber = record.OrderNumber, .Total = "25.50", .Currency = "NGN",
                   .Items = {{.Name = "Jollof rice", .Quantity = "2", .UnitPrice = "5.00", .Total = "10.00"},
                             {.Name = "Chapman", .Quantity = "1", .UnitPrice = "5.50", .Total = "5.50"},
                             {.Name = "Suya", .Quantity = "1", .UnitPrice = "10.00", .Total = "10.00"}},
                   .Payments = {{.ID = "1", .Method = "cash", .Name = "Cash", .Amount = "10.00", .Paid = true},
                                {.ID = "2", .Method = "card", .Name = "POS", .Amount = "15.50", .Paid = true}}};
  // Each payment has its refund marked as returned for the full amount, which leaves nothing open
  // on this void.
  record.Wire = qb::checkout::VoidWire{
      .ID = record.VoidID, .OrderID = record.OrderID, .Status = "completed",
      .TillRefunds = {{.PaymentID = "1", .Method = "cash", .Amount = "10.00", .Status = "returned"},
                      {.PaymentID = "2", .Method = "card", .Amount = "15.50", .Status = "returned"}}};
  // Keyed by the payment's ID. Marked as synced, so that it does not count as something still to
  // send.
  record.Returns["1"] = {.PaymentID = "1", .Method = "cash", .Amount = "10.00", .Synced = true, .ConfirmedAt = at};
  // Gives each record a time of its own, one second after the record before: record 0 at the given
  // time, record 4,999 83 minutes and 19 seconds later.
  record.CreatedAt = record.UpdatedAt = at + std::chrono::seconds(i);
  return record;
}

// A backend the idle pass must not call; the one poll after the restore is
// answered with an empty list.
class IdleAPI final : public qb::checkout::VoidAPI {
 public:
  // Succeeds without writing to the output, so the caller keeps whatever it passed in; only the
  // count tells that a call was made.
  qb::Status Get(const qb::Context&, std::string_view, const qb::connect::Output&) override {
    ++calls;
    return qb::Ok();
  }
  qb::Status Post(const qb::Context&, std::string_view, const qb::connect::Body&,
                  const qb::connect::Output&) override {
    ++calls;
    return qb::Ok();
  }
  // Read by the idle benchmark after its loop; SetUp sets it back to zero.
  int calls = 0;
};

// The library may run a benchmark several times while it looks for an iteration count, with SetUp
// and TearDown around each run. What SetUp fills must therefore be emptied in TearDown, while the
// clock and the API object last as long as the fixture.
class RecordsFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    database_ = std::make_unique<Database>("qb-void-records-bench");
    const auto now = clock_->Now();
    qb::checkout::voidRepo repo(database_->db());
    // One transaction around all the saves; otherwise SQLite would commit each of the 5,000 on its
    // own, which makes the preparation far slower.
    if (!database_->db()->Exec(database_->ctx(), "BEGIN")) std::abort();
    for (int i = 0; i < kRecords; ++i) {
      records_.push_back(SettledVoid(i, now));
      if (!repo.save(database_->ctx(), records_.back())) std::abort();
    }
    if (!database_->db()->Exec(database_->ctx(), "COMMIT")) std::abort();
    qb::checkout::VoidDeps deps;
    // The manager acts for store s-1, which is why 4,500 of the 5,000 saved records are expected
    // from it.
    deps.StoreID = [] { return std::string("s-1"); };
    deps.Actor = [] { return qb::checkout::VoidActor{.ID = "7", .Email = "ada@example.com"}; };
    // The closure shares the fixture's own API object, so calls made by the manager show in the
    // counter checked later.
    deps.API = [api = api_]() -> std::shared_ptr<qb::checkout::VoidAPI> { return api; };
    manager_ = std::make_unique<qb::checkout::VoidManager>(std::move(deps), repo, nullptr, qb::logging::Discard(), clock_);
    // The manager is given the repository and not records_, so the saves have to be committed
    // before this.
    if (!manager_->Restore(database_->ctx())) std::abort();
    manager_->SyncOnce(database_->ctx());  // the one poll a restore asks for
    // Drops the restore's poll from the count, which leaves only the calls of the timed passes.
    api_->calls = 0;
  }
  // The manager goes first because it works on the database. Without the clear, a second SetUp
  // would append to the old records and BM_CopyRecords would copy 10,000.
  void TearDown(const benchmark::State&) override {
    manager_.reset();
    records_.clear();
    database_.reset();
  }

 protected:
  std::shared_ptr<qb::clock::Clock> clock_ = std::make_shared<qb::clock::RealClock>();
  std::unique_ptr<Database> database_;
  std::vector<VoidRecord> records_;
  std::shared_ptr<IdleAPI> api_ = std::make_shared<IdleAPI>();
  std::unique_ptr<qb::checkout::VoidManager> manager_;
};

BENCHMARK_DEFINE_F(RecordsFixture, BM_IdleSyncOnce)(benchmark::State& state) {
  for (auto _ : state) manager_->SyncOnce(database_->ctx());
  // Checked once after the loop, so the check adds nothing to the measured time.
  if (api_->calls != 0) std::abort();  // an idle pass asks the backend nothing
}
BENCHMARK_REGISTER_F(RecordsFixture, BM_IdleSyncOnce)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(RecordsFixture, BM_Records)(benchmark::State& state) {
  for (auto _ : state) {
    // The list is made and destroyed within the iteration, so freeing it is timed too, as it is
    // for the copy in BM_CopyRecords.
    std::vector<VoidRecord> listed = manager_->Records();
    if (listed.size() != kRecords - kRecords / 10) std::abort();
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK_REGISTER_F(RecordsFixture, BM_Records)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(RecordsFixture, BM_CopyRecords)(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<VoidRecord> copied = records_;
    benchmark::DoNotOptimize(copied);
  }
}
BENCHMARK_REGISTER_F(RecordsFixture, BM_CopyRecords)->Unit(benchmark::kMillisecond);

class StationSentFixture : public benchmark::Fixture {
 public:
  // The recursion starts at 0 and stops at the bound value 29,999, which gives 30,000 jobs: 3,000
  // tickets and 27,000 receipts. Job 20 gets the key relay-o-00020-station-kitchen, job 21
  // receipt-o-00021.
  void SetUp(const benchmark::State&) override {
    database_ = std::make_unique<Database>("qb-void-station-bench");
    // Every tenth job a station ticket of another sale, the rest customer
    // receipts with a payload of typical size; the print queue's trigger
    // adds one ledger row per job.
    const auto filled = database_->db()->Exec(
        database_->ctx(),
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO receipt_jobs (id, idempotency_key, printer_id, payload) "
        "SELECT printf('job-%05d', i), "
        "CASE WHEN i % 10 = 0 THEN printf('relay-o-%05d-station-kitchen', i) ELSE printf('receipt-o-%05d', i) END, "
        "'p-1', json_object('order_id', printf('o-%05d', i), 'order_number', printf('%05d', i), 'is_station_ticket', i % 10 = 0, "
        "'line_items', json_array(json_object('name', 'Jollof rice', 'quantity', '2', 'unit_price', '5.00'), "
        "json_object('name', 'Chapman', 'quantity', '1', 'unit_price', '5.50')), 'total', '15.50') FROM n",
        kJobs - 1);
    Check(filled ? qb::Ok() : qb::Status(std::unexpected(filled.error())), "fill receipt jobs");
  }
  void TearDown(const benchmark::State&) override { database_.reset(); }

 protected:
  std::unique_ptr<Database> database_;
};

BENCHMARK_DEFINE_F(StationSentFixture, BM_LocalStationSent)(benchmark::State& state) {
  // The jobs' order IDs end at o-29999 and none carries this reference, so neither the order nor
  // the reference can match a row.
  const qb::checkout::VoidTarget target{.OrderID = "o-99999", .OrderNumber = "99999", .StationRef = "client:K-99"};
  for (auto _ : state) {
    const bool sent = qb::checkout::LocalStationSent(database_->ctx(), database_->db().get(), target);
    // A hit would mean that the search ended early and the worst case was not measured.
    if (sent) std::abort();
    benchmark::DoNotOptimize(sent);
  }
}
BENCHMARK_REGISTER_F(StationSentFixture, BM_LocalStationSent)->Unit(benchmark::kMillisecond);

// The floor for a search over the same table: SQLite answers COUNT(*) by walking all of its
// entries, without reading a payload.
BENCHMARK_DEFINE_F(StationSentFixture, BM_CountReceiptJobs)(benchmark::State& state) {
  for (auto _ : state) {
    std::int64_t n = 0;
    if (!database_->db()->QueryRow(database_->ctx(), "SELECT COUNT(*) FROM receipt_jobs").Scan(n)) std::abort();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK_REGISTER_F(StationSentFixture, BM_CountReceiptJobs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Results of fixture benchmarks are named fixture/benchmark, and the pairs must use that full
  // form. BM_Records appears twice, measured against the plain copy first and then as the measure
  // for the idle pass.
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"RecordsFixture/BM_Records", "RecordsFixture/BM_CopyRecords", "Records / copy"},
                                {"RecordsFixture/BM_IdleSyncOnce", "RecordsFixture/BM_Records",
                                 "idle SyncOnce / Records"},
                                {"StationSentFixture/BM_LocalStationSent", "StationSentFixture/BM_CountReceiptJobs",
                                 "LocalStationSent / COUNT(*)"}}));
}
