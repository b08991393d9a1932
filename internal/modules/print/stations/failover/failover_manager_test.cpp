/*
 * Runs the failover manager against a real job ledger, spooler and in-memory bus, with a fake
 * printer driver, a fake clock and a recording reporter at the edges. Tickets enter through Raise
 * or a published backend order, and copies go through the spooler to the driver. Outcomes come
 * back over the bus, so tests wait on the announced changes before they look at items, stored
 * rows, jobs or reports. The fixture leaves the spooler stopped until a test starts it, which lets
 * some tests hold a copy in the queue. Managers built in one test share the same database, which
 * is how restarts are played out.
 */
#include "internal/modules/print/stations/failover/failover_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print::failover {
namespace {

using namespace std::chrono_literals;
using Report = std::tuple<std::string, std::string, std::string>;  // job, action, error

// Stands in for the backend link and keeps each result in the order sent. The mutex lets a test
// read the list while a bus handler is reporting.
class RecordingReporter : public FailoverReporter {
 public:
  Status SendFailoverResult(const Context&, std::string_view job_id, std::string_view action,
                            std::string_view error_text) override {
    std::lock_guard lock(mu_);
    // Recorded before the failure check, so an attempt that fails still shows up in Reports.
    reports_.emplace_back(job_id, action, error_text);
    if (fail_) return Fail("not connected");
    return Ok();
  }
  std::vector<Report> Reports() const {
    std::lock_guard lock(mu_);
    return reports_;
  }
  // Later sends return an error but are still recorded; the tests use this to see how the manager
  // copes with a lost report.
  void FailFromNowOn() {
    std::lock_guard lock(mu_);
    fail_ = true;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Report> reports_;
  bool fail_ = false;
};

// Every "print.failover.changed" the manager announces, for the test to wait on.
class Changes {
 public:
  // The handler captures this object, so the subscription must end before the object goes; the
  // destructor sees to that.
  explicit Changes(events::Bus& bus) {
    unsubscribe_ = bus.Subscribe("print.failover.changed", [this](const Context&, const events::Event& e) {
      {
        std::lock_guard lock(mu_);
        // Keeps a copy of the item as it was announced, so later changes do not alter the history.
        seen_.push_back(*e.As<FailoverItem>());
      }
      changed_.notify_all();
      return Ok();
    });
  }
  ~Changes() { unsubscribe_(); }

  // The first announcement of the item in that state ("printing+problem" for
  // a copy stuck on a printer problem).
  FailoverItem WaitFor(const std::string& id, const std::string& state) {
    // The predicate scans the whole history, so an announcement that came before the call is found
    // at once. With repeated states the earliest one is returned. After ten seconds the test is
    // marked failed and an empty item comes back, so the caller carries on without blocking.
    std::unique_lock lock(mu_);
    std::optional<FailoverItem> found;
    const bool arrived = changed_.wait_for(lock, 10s, [&] {
      for (const FailoverItem& item : seen_) {
        if (item.ID == id && Label(item) == state) {
          found = item;
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(arrived) << "waiting for " << id << " to become " << state;
    return found.value_or(FailoverItem{});
  }
  // A snapshot in order of arrival. Wait for the last expected state first, or the list may still
  // be short.
  std::vector<std::string> StatesOf(const std::string& id) {
    std::lock_guard lock(mu_);
    std::vector<std::string> states;
    for (const FailoverItem& item : seen_) {
      if (item.ID == id) states.push_back(Label(item));
    }
    return states;
  }

 private:
  // Joins the problem flag to the state, since a stuck copy keeps the state "printing" and would
  // otherwise look like the announcement before it.
  static std::string Label(const FailoverItem& item) { return item.State + (item.PrinterProblem ? "+problem" : ""); }

  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<FailoverItem> seen_;
  events::UnsubscribeFunc unsubscribe_;
};

// Built once on first use and shared by the tests that follow. A failed build is recorded as a
// test failure and gives a null renderer.
std::shared_ptr<const Renderer> SharedRenderer() {
  static const std::shared_ptr<const Renderer> renderer = [] {
    auto made = NewRenderer();
    EXPECT_TRUE(made) << made.error().Message();
    return made ? std::shared_ptr<const Renderer>(*made) : nullptr;
  }();
  return renderer;
}

// OrderID and OrderNumber differ on purpose: with the number cleared, a test can tell that "A7"
// was used in place of "17". StoreName stays unset so that the manager's store name function has
// something to fill in.
ReceiptPayload Ticket(const std::string& station = "Grill") {
  ReceiptPayload doc;
  doc.StoreID = "S1";
  doc.SaleID = "SALE1";
  doc.OrderID = "A7";
  doc.OrderNumber = "17";
  doc.StationName = station;
  doc.IsStationTicket = true;
  ReceiptLineItem burger;
  burger.Name = "Burger";
  burger.Quantity = "2";
  doc.LineItems.push_back(burger);
  return doc;
}

// A request without a backend job, so its item ID is "local:" and the key. An empty mode leaves
// the choice to the manager's mode function.
FailoverRequest Local(const std::string& key, const std::string& mode = "") {
  FailoverRequest request;
  request.IdempotencyKey = key;
  request.StationID = "ST1";
  request.StationName = "Grill";
  request.OrderNumber = "17";
  request.HostName = "Bar till";
  request.Reason = "unconfirmed";
  request.Mode = mode;
  request.Payload = Ticket();
  return request;
}

class FailoverManagerTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ASSERT_TRUE(bus_->Start());
    AddPrinter("P1", "Kitchen");
    jobs_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
    // Only built here, not started: a submitted copy stays queued until the test calls
    // StartSpooler.
    spooler_ = std::make_unique<ReceiptSpooler>(*jobs_, *printers_, driver_, SharedRenderer(), *bus_,
                                                logging::Discard(), SpoolerConfig{}, DefaultReceiptConfig(), clock_);
  }
  void TearDown() override {
    // Managers go first, so that none is still subscribed while the spooler and then the bus shut
    // down.
    for (const auto& manager : managers_) manager->Stop();
    spooler_->Stop();
    bus_->Stop();
  }

  // A started manager over the test's database; without the spooler when
  // `printing` is false.
  std::shared_ptr<FailoverManager> Manager(bool printing = true, std::function<std::string()> mode = nullptr) {
    // Left null when printing is off, which the manager accepts as a till that cannot print.
    std::shared_ptr<FailoverSubmitter> submitter;
    if (printing) submitter = std::make_shared<SpoolerSubmitter>(*spooler_);
    // The manager reads now_ while the repositories and spooler read clock_, so advancing now_
    // ages items without touching the ledger's time.
    auto manager =
        std::make_shared<FailoverManager>(submitter, reporter_, bus_, log_.Logger(), [this] { return now_.Now(); });
    // The fixture owns the database; the empty deleter keeps the manager's shared pointer from
    // deleting it a second time.
    manager->SetStore(std::shared_ptr<store::Store>(db_.get(), [](store::Store*) {}));
    manager->SetModeFunc(std::move(mode));
    manager->SetStoreNameFunc([] { return std::string("Corner Shop"); });
    // Comes after the setters because Start already reads the stored rows. Rows a test wrote
    // beforehand are therefore picked up here.
    manager->Start();
    // Keeps the manager alive until the fixture ends, even when the test's own pointer goes out of
    // scope earlier.
    managers_.push_back(manager);
    return manager;
  }
  void StartSpooler() { ASSERT_TRUE(spooler_->Start(ctx_)); }

  // A missing job fails the test without stopping it, and the empty job returned makes the
  // caller's comparison fail as well.
  ReceiptJob JobByKey(const std::string& key) {
    auto job = jobs_->GetByIdempotencyKey(ctx_, key);
    EXPECT_TRUE(job) << job.error().Message();
    return job.value_or(ReceiptJob{});
  }
  // One line per row: ID, state, attempts, copy key and error. Empty columns still leave their
  // separators, so a pending item without a copy ends in two spaces after the 0.
  std::vector<std::string> StoredRows() {
    return Column(
        "SELECT id || ' ' || state || ' ' || attempts || ' ' || copy_key || ' ' || error "
        "FROM print_failovers ORDER BY created_at, id");
  }
  // Writes a row directly, as an earlier run would have left it, including states that are awkward
  // to reach through the manager. The one time given serves as both creation and last change, so
  // it decides the restore order as well as the pruning.
  void Store(const std::string& id, const std::string& key, const std::string& state, const std::string& copy_key,
             int attempts, testing::Time updated) {
    Exec(
        "INSERT INTO print_failovers (id, idempotency_key, station_name, payload, state, copy_key, attempts, "
        "created_at, updated_at) VALUES (?, ?, 'Grill', ?, ?, ?, ?, ?, ?)",
        id, key, ToJSON(Ticket()), state, copy_key, attempts, timetext::FormatRFC3339Nano(updated),
        timetext::FormatRFC3339Nano(updated));
  }

  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(1, 100, logging::Discard());
  // Declared after bus_, so it is built on a live bus and unsubscribes before the bus is
  // destroyed.
  Changes changes_{*bus_};
  std::shared_ptr<testing::FakeBasicDriver> driver_ = std::make_shared<testing::FakeBasicDriver>();
  std::unique_ptr<ReceiptJobRepo> jobs_;
  std::unique_ptr<PrinterRepo> printers_;
  std::unique_ptr<ReceiptSpooler> spooler_;
  std::shared_ptr<RecordingReporter> reporter_ = std::make_shared<RecordingReporter>();
  testsupport::CapturedLog log_;
  clock::FakeClock now_{testing::WholeSecondsNow()};
  std::vector<std::shared_ptr<FailoverManager>> managers_;
};

// Spaces and tabs around the name are trimmed; a name that is blank after trimming becomes
// "Station".
TEST(FailoverTextTest, DuplicateBannerNamesTheStation) {
  EXPECT_EQ(DuplicateBannerText("  Grill \t"), "DUPLICATE — Grill did not confirm");
  EXPECT_EQ(DuplicateBannerText(" "), "DUPLICATE — Station did not confirm");
}

// Follows one ticket through a failed copy and a second try, checking the announcements, the
// ledger, the stored row and the lack of backend reports.
TEST_F(FailoverManagerTest, RaisedTicketPrintsHereAsMarkedDuplicates) {
  StartSpooler();
  auto manager = Manager();
  ASSERT_TRUE(manager->Raise(Local("T1")));
  // The ticket is already held under the same key, so no second item is made.
  EXPECT_FALSE(manager->Raise(Local("T1")));
  auto items = manager->Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ID, "local:T1");
  EXPECT_EQ(items[0].State, "pending");
  EXPECT_EQ(items[0].Mode, "prompt");
  EXPECT_EQ(items[0].ReasonText(), "Bar till did not confirm it in time");
  EXPECT_EQ(manager->PendingCount(), 1u);
  EXPECT_TRUE(log_.Has("station ticket failed over to this till"));

  // The first copy fails at the printer; staff try again.
  driver_->print_result = Fail("unknown printer");
  // The call succeeds because the copy was accepted for printing; the printer's refusal arrives
  // later and turns the item to "failed".
  ASSERT_TRUE(manager->PrintHere("local:T1"));
  EXPECT_EQ(changes_.WaitFor("local:T1", "failed").Error, "unknown printer");
  EXPECT_EQ(manager->PendingCount(), 1u);
  driver_->print_result = std::string();
  ASSERT_TRUE(manager->PrintHere("local:T1"));
  changes_.WaitFor("local:T1", "printed");
  // Each try announces its own "printing", so the state appears twice.
  EXPECT_EQ(changes_.StatesOf("local:T1"),
            (std::vector<std::string>{"pending", "printing", "failed", "printing", "printed"}));
  EXPECT_EQ(driver_->Prints().size(), 2u);
  EXPECT_EQ(manager->PendingCount(), 0u);

  // The second copy needs a key of its own, because the spooler creates no job for a key it has
  // queued before. The first is "T1-failover", the next adds the copy count.
  const ReceiptJob second = JobByKey("T1-failover-2");
  EXPECT_EQ(JobByKey("T1-failover").Status, "failed");
  EXPECT_EQ(second.Payload.DuplicateBanner, "DUPLICATE — Grill did not confirm");
  EXPECT_TRUE(second.Payload.IsStationTicket);
  EXPECT_EQ(second.StationID, "ST1");
  EXPECT_EQ(second.Source, "local");
  // State printed, two copies submitted, the key of the second copy, and an empty error: the first
  // copy's failure was cleared.
  EXPECT_EQ(StoredRows(), (std::vector<std::string>{"local:T1 printed 2 T1-failover-2 "}));
  // Printed or not, a ticket with no backend job reports nothing.
  EXPECT_TRUE(reporter_->Reports().empty());
  // A printed item settles for good: printing it again does nothing.
  EXPECT_TRUE(manager->PrintHere("local:T1"));
  EXPECT_EQ(driver_->Prints().size(), 2u);
}

// Covers a till without a spooler, a ticket without lines, and a copy key already known as
// printed. The spooler is never started here, so no outcome can come from the driver.
TEST_F(FailoverManagerTest, CopiesThatCannotPrintFailWithTheirReason) {
  auto offline = Manager(false);
  ASSERT_TRUE(offline->Raise(Local("T1")));
  auto failed = offline->PrintHere("local:T1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "printing is not available on this till");

  auto manager = Manager();
  FailoverRequest bare = Local("T2");
  // Without line items there is nothing to reprint, and PrintHere returns that reason directly.
  bare.Payload.LineItems.clear();
  ASSERT_TRUE(manager->Raise(bare));
  failed = manager->PrintHere("local:T2");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "the ticket's details were not available to reprint");

  // A copy printed before (its job long gone) counts as printed without printing again.
  Exec("INSERT INTO receipt_printed_keys (idempotency_key, job_id, printed_at) VALUES ('T3-failover', 'old', ?)",
       Text(clock_.Now()));
  ASSERT_TRUE(manager->Raise(Local("T3")));
  // Submit creates no job for a printed key, and the manager settles the item as printed. That
  // keeps a copy from coming out twice.
  ASSERT_TRUE(manager->PrintHere("local:T3"));
  EXPECT_EQ(changes_.WaitFor("local:T3", "printed").Error, "");
  EXPECT_TRUE(driver_->Prints().empty());
}

// The request's own mode wins over the store's; with neither, or with an unknown word, the item is
// a prompt.
TEST_F(FailoverManagerTest, ModeOfNewItems) {
  struct Case {
    std::string requested;
    std::function<std::string()> store_mode;
    std::string mode;
  };
  const std::vector<Case> cases = {
      {"", nullptr, "prompt"},
      {"", [] { return std::string("auto"); }, "auto"},
      {"prompt", [] { return std::string("auto"); }, "prompt"},
      {"auto", nullptr, "auto"},
      {"sometimes", nullptr, "prompt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto manager = Manager(false, c.store_mode);
    // A fresh key per case, since each manager restores the items the earlier ones stored and
    // would refuse a key it already holds.
    const std::string key = fmt::format("K{}", ++n);
    ASSERT_TRUE(manager->Raise(Local(key, c.requested)));
    // An item is announced as "pending" first even in automatic mode, so this wait works for each
    // case.
    const FailoverItem raised = changes_.WaitFor("local:" + key, "pending");
    EXPECT_EQ(raised.Mode, c.mode) << key;
    // Without a spooler the automatic print fails at once.
    const auto items = manager->Items();
    // Looked up by ID because the list also holds restored items from earlier cases.
    auto it = std::ranges::find(items, "local:" + key, &FailoverItem::ID);
    ASSERT_NE(it, items.end()) << key;
    EXPECT_EQ(it->State, c.mode == "auto" ? "failed" : "pending") << key;
  }
  // Two of the five cases resolve to "auto": the store's mode with an empty request, and the
  // explicit request.
  EXPECT_EQ(log_.WithMessage("automatic failover print failed").size(), 2u);
}

// Nobody calls PrintHere; Raise starts the copy itself, yet the item passes through the same
// states as one printed by staff.
TEST_F(FailoverManagerTest, AutomaticModePrintsAtOnce) {
  StartSpooler();
  auto manager = Manager(true, [] { return std::string("auto"); });
  ASSERT_TRUE(manager->Raise(Local("T1")));
  changes_.WaitFor("local:T1", "printed");
  EXPECT_EQ(changes_.StatesOf("local:T1"), (std::vector<std::string>{"pending", "printing", "printed"}));
  EXPECT_EQ(driver_->Prints().size(), 1u);
}

// The day is measured on now_ from the dismissal: 23 hours later the ticket is refused, at 24
// hours and one second it is taken again.
TEST_F(FailoverManagerTest, SettledTicketIsNotTakenOverAgainForADay) {
  auto manager = Manager(false);
  ASSERT_TRUE(manager->Raise(Local("K")));
  ASSERT_TRUE(manager->Dismiss("local:K"));
  changes_.WaitFor("local:K", "dismissed");
  EXPECT_TRUE(manager->Items().empty());
  EXPECT_EQ(manager->PendingCount(), 0u);

  now_.Advance(23h);
  EXPECT_FALSE(manager->Raise(Local("K")));
  // The backend orders the same ticket: it hears that staff dismissed it.
  FailoverRequest ordered = Local("K");
  // The job ID would give the item another ID, "job:J1". The ticket is still recognised by its
  // idempotency key.
  ordered.JobID = "J1";
  EXPECT_FALSE(manager->Raise(ordered));
  EXPECT_FALSE(manager->Raise(ordered));
  // Two identical orders give one report: the first is answered with the remembered outcome, the
  // repeat stays silent.
  EXPECT_EQ(reporter_->Reports(), (std::vector<Report>{{"J1", "dismissed", ""}}));
  EXPECT_TRUE(manager->Items().empty());

  now_.Advance(1h + 1s);
  EXPECT_TRUE(manager->Raise(Local("K")));
  // A dismissed backend failover is reported when it is dismissed.
  FailoverRequest other = Local("L");
  other.JobID = "J2";
  ASSERT_TRUE(manager->Raise(other));
  ASSERT_TRUE(manager->Dismiss("job:J2"));
  EXPECT_EQ(reporter_->Reports().back(), (Report{"J2", "dismissed", ""}));
}

// The same ticket can fail over locally first and then be ordered by the backend. The two must
// merge into one item, or the kitchen would get two copies.
TEST_F(FailoverManagerTest, LocalFailoverTakesOnTheBackendJob) {
  StartSpooler();
  auto manager = Manager();
  FailoverRequest local = Local("K");
  // Left blank to show that the order's host name fills the gap when the job is attached.
  local.HostName = "";
  ASSERT_TRUE(manager->Raise(local));
  FailoverRequest ordered = Local("K");
  ordered.JobID = "J9";
  ordered.HostName = "Bar till";
  // False means no new item, not that nothing happened: the held item has taken the job and
  // changed its ID from "local:K" to "job:J9".
  EXPECT_FALSE(manager->Raise(ordered));

  const FailoverItem attached = changes_.WaitFor("job:J9", "pending");
  EXPECT_EQ(attached.JobID, "J9");
  EXPECT_EQ(attached.HostName, "Bar till");
  auto items = manager->Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ID, "job:J9");
  // One row only: the row under the old ID must go, or a restart would bring the ticket back
  // twice.
  EXPECT_EQ(StoredRows(), (std::vector<std::string>{"job:J9 pending 0  "}));
  // Another backend job for the same ticket changes nothing.
  ordered.JobID = "J10";
  EXPECT_FALSE(manager->Raise(ordered));

  ASSERT_TRUE(manager->PrintHere("job:J9"));
  changes_.WaitFor("job:J9", "printed");
  // The copy's key still comes from the ticket key K, although the item now carries a job ID.
  EXPECT_EQ(JobByKey("K-failover").Status, "printed");
  EXPECT_EQ(reporter_->Reports(), (std::vector<Report>{{"J9", "printed", ""}}));

  // Ordered only after the local copy printed: the backend hears "printed" at once.
  ASSERT_TRUE(manager->Raise(Local("M")));
  ASSERT_TRUE(manager->PrintHere("local:M"));
  changes_.WaitFor("local:M", "printed");
  ordered = Local("M");
  ordered.JobID = "J11";
  // The copy of M is already out, so the order makes no item and is answered from the remembered
  // outcome.
  EXPECT_FALSE(manager->Raise(ordered));
  EXPECT_EQ(reporter_->Reports().back(), (Report{"J11", "printed", ""}));
}

// Orders arrive as bus events here instead of through Raise, so the reading of the job's payload
// is covered too.
TEST_F(FailoverManagerTest, BackendOrdersBecomeItems) {
  StartSpooler();
  auto manager = Manager();
  CloudFailover order;
  order.Job.ID = "J5";
  order.Job.Kind = "station_ticket";
  ReceiptPayload ticket = Ticket("Grill");
  // With no order number, the item falls back to the order ID, "A7".
  ticket.OrderNumber.clear();
  order.Job.Payload = ToJSON(ticket);
  order.Mode = "prompt";
  order.Reason = "no_ack";
  ASSERT_TRUE(bus_->Publish(ctx_, {"connect.job.failover", order}));
  const FailoverItem raised = changes_.WaitFor("job:J5", "pending");
  EXPECT_EQ(raised.StationName, "Grill");
  EXPECT_EQ(raised.OrderNumber, "A7");
  EXPECT_EQ(raised.Reason, "no_ack");
  EXPECT_EQ(raised.Payload.StoreName, "Corner Shop");
  ASSERT_TRUE(manager->PrintHere("job:J5"));
  changes_.WaitFor("job:J5", "printed");
  // The order carried no ticket key, so the copy's key is built from the job ID.
  EXPECT_EQ(JobByKey("job-J5-failover").Status, "printed");

  // A job whose ticket cannot be read still reaches staff, who cannot reprint it.
  order.Job.ID = "J6";
  order.Job.Payload = "not json";
  // The payload cannot supply a station name this time, so the one on the job is used.
  order.Job.StationName = "Bar";
  ASSERT_TRUE(bus_->Publish(ctx_, {"connect.job.failover", order}));
  EXPECT_EQ(changes_.WaitFor("job:J6", "pending").StationName, "Bar");
  EXPECT_TRUE(log_.Has("failover job carries no printable payload"));
  // Set after J5 was reported, so just J6's report fails. It appears in the list below all the
  // same, and the single warning belongs to it.
  reporter_->FailFromNowOn();
  EXPECT_FALSE(manager->PrintHere("job:J6"));
  EXPECT_EQ(reporter_->Reports(),
            (std::vector<Report>{{"J5", "printed", ""},
                                 {"J6", "failed", "the ticket's details were not available to reprint"}}));
  EXPECT_EQ(log_.WithMessage("report failover result").size(), 1u);
}

// Dismissal depends on how far the copy has come: refused while printing normally, refused once at
// the printer, allowed while it is retrying.
TEST_F(FailoverManagerTest, DismissWithdrawsOnlyACopyStuckBeforeThePrinter) {
  // The spooler is not running: the copy waits in its queue.
  auto manager = Manager();
  ASSERT_TRUE(manager->Raise(Local("K")));
  ASSERT_TRUE(manager->PrintHere("local:K"));
  auto refused = manager->Dismiss("local:K");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "the duplicate is already printing");

  ReceiptJobEvent retrying;
  // The item is found by its copy key alone; the event needs no item ID.
  retrying.IdempotencyKey = "K-failover";
  ASSERT_TRUE(bus_->Publish(ctx_, {"receipt.job.retrying", retrying}));
  changes_.WaitFor("local:K", "printing+problem");
  auto stuck = manager->Items();
  ASSERT_EQ(stuck.size(), 1u);
  EXPECT_TRUE(stuck[0].PrinterProblem);
  EXPECT_EQ(stuck[0].Error, "This till's printer has a problem; still retrying");

  const std::string job = JobByKey("K-failover").ID;
  // Moves the job on in the ledger while the item still shows a printer problem. The dismissal
  // must go by the job's real state, since paper may already be coming out.
  Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id = ?", job);
  refused = manager->Dismiss("local:K");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "the duplicate is already at the printer and cannot be withdrawn");

  // Back before the printer, the job can be cancelled, and the item is dismissed only together
  // with it.
  Exec("UPDATE receipt_jobs SET status = 'retrying' WHERE id = ?", job);
  ASSERT_TRUE(manager->Dismiss("local:K"));
  EXPECT_EQ(JobByKey("K-failover").Status, "cancelled");
  changes_.WaitFor("local:K", "dismissed");
  // The two refused dismissals left no trace among the announcements.
  EXPECT_EQ(changes_.StatesOf("local:K"),
            (std::vector<std::string>{"pending", "printing", "printing+problem", "dismissed"}));
  EXPECT_TRUE(manager->Items().empty());
}

// At exactly 60 seconds the item is still listed; at 61 it is hidden.
TEST_F(FailoverManagerTest, ItemsHideWhatPrintedAMinuteAgo) {
  StartSpooler();
  auto manager = Manager();
  ASSERT_TRUE(manager->Raise(Local("K")));
  ASSERT_TRUE(manager->PrintHere("local:K"));
  changes_.WaitFor("local:K", "printed");
  now_.Advance(60s);
  EXPECT_EQ(manager->Items().size(), 1u);
  now_.Advance(1s);
  EXPECT_TRUE(manager->Items().empty());
  // Dismissing a printed item only clears it: nothing more is announced.
  ASSERT_TRUE(manager->Dismiss("local:K"));
  EXPECT_EQ(changes_.StatesOf("local:K"), (std::vector<std::string>{"pending", "printing", "printed"}));
}

// A first manager leaves rows behind, three more are written by hand, and a second manager starts
// over them. Live items must return, a recent settlement must still block its ticket, and an old
// one must be forgotten.
TEST_F(FailoverManagerTest, RestartBringsBackPromptsAndInterruptedCopies) {
  {
    auto before = Manager(false);
    ASSERT_TRUE(before->Raise(Local("A")));
    // Gives C a later creation time than A, since the restore sorts by that column alone.
    now_.Advance(1s);
    ASSERT_TRUE(before->Raise(Local("C")));
    ASSERT_FALSE(before->PrintHere("local:C"));
    // Clears the list only; the stored row stays, which is why C is expected again after the
    // restart.
    before->Clear("local:C");
    EXPECT_EQ(before->Items().size(), 1u);
    before->Stop();
  }
  now_.Advance(1s);
  // Marked as printing, but the ledger has no job under "B-failover". The copy cannot have been
  // submitted, so the item comes back as failed for staff to retry.
  Store("local:B", "B", "printing", "B-failover", 1, now_.Now());
  // Settled an hour ago, within the day: not listed, but still blocking its ticket. E, at 25
  // hours, is past it and its row is deleted.
  Store("local:D", "D", "printed", "D-failover", 1, now_.Now() - 1h);
  Store("local:E", "E", "dismissed", "", 0, now_.Now() - 25h);

  // Even in automatic mode a restored prompt waits for staff.
  auto manager = Manager(true, [] { return std::string("auto"); });
  auto items = manager->Items();
  // A, C and B in order of creation; the settled D and E are never items again.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].ID, "local:A");
  EXPECT_EQ(items[0].State, "pending");
  EXPECT_EQ(items[0].Payload, Ticket());
  EXPECT_EQ(items[1].ID, "local:C");
  EXPECT_EQ(items[1].Error, "printing is not available on this till");
  EXPECT_EQ(items[2].ID, "local:B");
  EXPECT_EQ(items[2].State, "failed");
  EXPECT_EQ(items[2].Error, "Interrupted before printing; try again");
  EXPECT_TRUE(log_.Has("restored station ticket failovers"));
  EXPECT_EQ(Column("SELECT id FROM print_failovers WHERE id IN ('local:D', 'local:E')"),
            (std::vector<std::string>{"local:D"}));
  EXPECT_FALSE(manager->Raise(Local("D")));
  EXPECT_TRUE(manager->Raise(Local("E")));

  // The copy count survives the restart.
  ASSERT_TRUE(manager->PrintHere("local:B"));
  // The stored count was 1, so the next copy is number 2 and its key does not collide with the
  // interrupted one.
  EXPECT_EQ(JobByKey("B-failover-2").Payload.DuplicateBanner, "DUPLICATE — Grill did not confirm");
}

}  // namespace
}  // namespace qb::print::failover
