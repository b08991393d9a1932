/*
 * Builds void managers for tests on top of the database fixture and supplies a slip printer that
 * refuses every job. A test sets the staff fields, takes Deps(), changes what it wants and passes
 * the result to Manager(). It can then check analytics through Events() and bus events through
 * Changes(). The fixture must outlive its managers, since they borrow its clock and bus.
 */
#pragma once

// A void manager over the real void store, spooler, tab manager and bus of
// the void database fixture, with the staff state held in plain fields that
// a test sets before it acts.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "internal/modules/analytics/facade.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/tabs/draft_tab_repo.h"
#include "internal/modules/checkout/testing/void_fixture.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"

namespace qb::checkout::testing {

// A printer that counts submissions and fails them, optionally holding each
// one until the test lets it go: one submission per pass for one due slip.
class CountingPrinter final : public VoidSlipPrinter {
 public:
  // The count goes up before the wait, so WaitFor(1) can return while the first submission is
  // still held. Waiting gives up the mutex, which lets Hold(false) get in to release it.
  [[nodiscard]] Result<std::vector<std::string>> Submit(const Context&, const print::ReceiptSubmitRequest&) override {
    std::unique_lock lock(mu_);
    ++submitted_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holding_; });
    return Fail("printer unplugged");
  }
  void Hold(bool holding) {
    std::lock_guard lock(mu_);
    holding_ = holding;
    changed_.notify_all();
  }
  // Waits until `count` submissions have begun.
  bool WaitFor(int count) {
    std::unique_lock lock(mu_);
    // Gives false after ten seconds, so a submission that never comes does not hang the test.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return submitted_ >= count; });
  }
  int Submitted() const {
    std::lock_guard lock(mu_);
    return submitted_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  int submitted_ = 0;
  bool holding_ = false;
};

class VoidManagerTest : public VoidDatabaseTest {
 protected:
  void SetUp() override {
    VoidDatabaseTest::SetUp();
    tabs_ = std::make_shared<DraftTabManager>(Unowned<clock::Clock>(clock_));
    tabs_->SetRepo(std::make_shared<DraftTabRepo>(db_, logging::Discard()));
    printer_ = std::make_shared<SpoolerSlipPrinter>(*spooler_);
    repo_ = voidRepo(db_);
  }

  template <typename T, typename U>
  static std::shared_ptr<T> Unowned(U& object) {
    // Aliases an empty owner: the pointer is usable but has no reference count and never deletes
    // the object, which must therefore outlive each copy.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
  }

  // The lambdas read the fixture's fields on each call, so setting offline_ or actor_ later also
  // reaches a manager already built. Printer and tabs are taken as they are now; to swap them,
  // change the returned deps before calling Manager().
  VoidDeps Deps() {
    return VoidDeps{
        .Analytics = {},
        .AnalyticsRoot = [this] { return facade_; },
        .API = {},
        .StoreID = [this] { return store_; },
        .StoreName = [this] { return std::string("Mama Put"); },
        .Currency = [] { return std::string("NGN"); },
        .DeviceID = [this] { return device_; },
        .Actor = [this] { return actor_; },
        .Offline = [this] { return offline_; },
        .Printer = printer_,
        .Tabs = tabs_,
        .OfflineOrders = nullptr,
        .StationSent = {},
        .ShiftOpenedAt = {},
        .StationsFor = {},
    };
  }

  // Each call makes a separate manager over the same database, so a second one works on what the
  // first has stored.
  std::unique_ptr<VoidManager> Manager(VoidDeps deps, bool with_bus = true) {
    return std::make_unique<VoidManager>(std::move(deps), voidRepo(db_),
                                         with_bus ? Unowned<events::Bus>(bus_) : nullptr, log_.Logger(),
                                         Unowned<clock::Clock>(clock_));
  }

  void Save(const VoidRecord& record) { ASSERT_TRUE(repo_.save(ctx_, record)); }

  std::vector<std::string> Events() const { return sink_->Events(); }
  std::size_t Changes() const {
    return static_cast<std::size_t>(std::ranges::count(bus_.All(), "checkout.voids.changed", &events::Event::Type));
  }

  voidRepo repo_{nullptr};
  std::string store_ = "s-1";
  std::string device_ = "dev-1";
  VoidActor actor_{.ID = "7", .Email = "ada@example.com", .Name = "Ada Lovelace", .Role = "Cashier"};
  bool offline_ = false;
  std::shared_ptr<DraftTabManager> tabs_;
  std::shared_ptr<VoidSlipPrinter> printer_;
  // Must stay above facade_, whose initializer uses it, because members are initialized in
  // declaration order.
  std::shared_ptr<analytics::testing::RecordingSink> sink_ = std::make_shared<analytics::testing::RecordingSink>();
  analytics::Facade facade_ =
      analytics::NewFacade(sink_, "device-1", "1.0.0", logging::Discard(), Unowned<clock::Clock>(clock_));
  testsupport::CapturedLog log_;
};

}  // namespace qb::checkout::testing
