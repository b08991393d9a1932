#pragma once

// Helpers for this package's tests: a real database migrated by the real
// migrations, and a fake clock that starts at the real time (so that the
// triggers' datetime('now') agrees with it).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/logging/logger.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"

namespace qb::print::testing {

using Time = std::chrono::system_clock::time_point;

// The current time in whole seconds: ledger times are stored that way.
inline Time WholeSecondsNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// What a test reads back of one ledger row.
struct LedgerRow {
  std::string queue, status, reason, kind, attribution, order_id, station_id, printer_id, os_ref, completion_source;
  std::int64_t attempts = 0, revision = 0, synced_revision = 0, copies = 0, submission_confirmed = 0;
  std::optional<std::string> reviewed_until;
  std::string created_at, updated_at, checked_at;
};

// A migrated database in a private folder, with a fake clock.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("TZ", "UTC");
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
  }

  void Exec(const std::string& sql) {
    auto done = db_->Exec(ctx_, sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().Message();
  }
  template <store::Argument... Args>
  void Exec(const std::string& sql, Args&&... args) {
    auto done = db_->Exec(ctx_, sql, std::forward<Args>(args)...);
    ASSERT_TRUE(done) << sql << ": " << done.error().Message();
  }
  // The first column of every row.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    auto rows = db_->Query(ctx_, sql);
    EXPECT_TRUE(rows) << rows.error().Message();
    while (rows && rows->Next()) values.push_back(rows->Get<std::optional<std::string>>(0)->value_or("NULL"));
    return values;
  }
  std::string Text(Time time) const { return timetext::FormatSQLite(time); }

  void AddPrinter(const std::string& id, const std::string& name, const std::string& type = "receipt",
                  const std::optional<std::string>& server_id = std::nullopt) {
    Exec("INSERT INTO printers (id, server_id, name, address, printer_type) VALUES (?, ?, ?, ?, ?)", id, server_id,
         name, name + "_Queue", type);
  }
  // A receipt job as the spooler saves it; the trigger adds its ledger row.
  void AddReceiptJob(const std::string& id, const std::string& printer_id, Time created,
                     const std::string& payload = R"({"order_id":"A1","_print":{"store_id":"S1","device_id":"D1"}})",
                     const std::string& station_id = "") {
    Exec("INSERT INTO receipt_jobs (id, idempotency_key, printer_id, station_id, payload, created_at, updated_at) "
         "VALUES (?1, ?1, ?, ?, ?, ?, ?)",
         id, printer_id, station_id, payload, Text(created), Text(created));
  }
  void AddLabelJob(const std::string& id, const std::string& printer_id, Time created,
                   const std::string& payload = R"({"_print":{"store_id":"S1","device_id":"D1"}})",
                   const std::string& status = "pending") {
    Exec("INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, created_at, "
         "updated_at) VALUES (?1, ?1, ?, ?, ?, '{}', ?, ?)",
         id, printer_id, status, payload, Text(created), Text(created));
  }
  // Sets ledger columns directly, to put a row in a given state.
  template <store::Argument... Args>
  void SetLedger(const std::string& job_id, const std::string& assignments, Args&&... args) {
    Exec(fmt::format("UPDATE print_activity SET {} WHERE job_id = ?", assignments), std::forward<Args>(args)...,
         job_id);
  }

  LedgerRow Ledger(const std::string& job_id) {
    LedgerRow r;
    auto read = db_->QueryRow(ctx_,
                              "SELECT queue, status, reason, kind, attribution, order_id, station_id, printer_id, "
                              "os_ref, completion_source, attempts, revision, synced_revision, copies, "
                              "submission_confirmed, reviewed_until, created_at, updated_at, checked_at "
                              "FROM print_activity WHERE job_id = ?",
                              job_id)
                    .Scan(r.queue, r.status, r.reason, r.kind, r.attribution, r.order_id, r.station_id,
                          r.printer_id, r.os_ref, r.completion_source, r.attempts, r.revision, r.synced_revision,
                          r.copies, r.submission_confirmed, r.reviewed_until, r.created_at, r.updated_at,
                          r.checked_at);
    EXPECT_TRUE(read) << job_id << ": " << read.error().Message();
    return r;
  }
  // "action job printer" for every audit row, oldest first.
  std::vector<std::string> Audits() {
    return Column("SELECT action || ' ' || job_id || ' ' || printer_id FROM print_queue_actions ORDER BY id");
  }

  testsupport::ScopedEnv env_;
  testsupport::TempDir dir_;
  Context ctx_ = Context::Background();
  std::unique_ptr<store::SQLiteStore> db_;
  clock::FakeClock clock_{WholeSecondsNow()};
};

}  // namespace qb::print::testing
