/*
 * Gives each test its own migrated database in a temporary directory, then builds the receipt job
 * and printer repositories over it, and a spooler over both. Clock and bus are test doubles that
 * derived fixtures share. The store, repositories and spooler are null until SetUp has made them.
 */
#pragma once

// The void engine's tests run on a SQLite file under the real migrations, with
// the receipt spooler's tables read and written through the spooler itself
// (its workers never started).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "internal/clock/fake_clock.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::checkout::testing {

class VoidDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, clock_);
    spooler_ = std::make_unique<print::ReceiptSpooler>(*jobs_, *printers_, nullptr, nullptr, bus_, logging::Discard(),
                                                       print::SpoolerConfig{}, print::DefaultReceiptConfig(), clock_);
  }

  // For queries that yield one integer, such as a row count. It starts from -1, which no row count
  // can equal, and a failed query marks the test as failed without stopping it.
  std::int64_t Count(std::string_view sql) {
    std::int64_t n = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, sql).Scan(n)) << sql;
    return n;
  }

  Context ctx_ = Context::Background();
  // Declared before the store: members are destroyed in reverse order, so the fixture lets go of
  // its store before the directory.
  testsupport::TempDir dir_;
  std::shared_ptr<store::SQLiteStore> db_;
  clock::FakeClock clock_{std::chrono::system_clock::now()};
  events::testing::RecordingBus bus_;
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  std::unique_ptr<print::ReceiptSpooler> spooler_;
};

}  // namespace qb::checkout::testing
