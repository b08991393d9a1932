#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "internal/clock/fake_clock.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::incoming_orders::testing {

// A database file migrated by the real migrations in a private folder, a
// captured log and a manual clock: for what the package keeps on disk.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
  }

  testsupport::TempDir dir_;
  Context ctx_ = Context::Background();
  std::shared_ptr<store::SQLiteStore> db_;
  testsupport::CapturedLog log_;
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
};

}  // namespace qb::incoming_orders::testing
