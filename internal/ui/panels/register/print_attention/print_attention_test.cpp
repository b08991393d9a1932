/*
 * Checks the wording of receipt alerts and failover banners through the plain functions, then
 * drives the area itself in a headless window over a real bus, failover manager and receipt
 * spooler. Job events go out on the bus and are handled on its workers, so the fixture waits on
 * counts kept by a listener that subscribes after the area. A tap on a failover button only queues
 * its work: the task sits in held_ until the test runs it, and the next frame shows the outcome.
 * Build makes window, area and listener anew, in that order.
 */
#include "internal/ui/panels/register/print_attention/print_attention.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/events/topic.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/stations/failover/failover_manager.h"
#include "internal/modules/print/stations/failover/failover_ports.h"
#include "internal/modules/print/stations/topics.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/register/print_attention/testing/print_attention_probe.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using Attention = PrintAttentionProbe;

// Lower case and in the full 8-4-4-4-12 form; the cases below also use it quoted, in upper case
// and cut short.
const std::string kUUID = "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c";

// An event with no error, key or creation time, so the title and detail depend on the arguments
// alone.
print::ReceiptJobEvent receiptEvent(std::string order = "", std::string station = "", bool stationTicket = false,
                                    bool cancel = false) {
  print::ReceiptJobEvent event;
  event.JobID = "job-1";
  event.OrderNumber = std::move(order);
  event.StationName = std::move(station);
  // A cancel ticket is a station ticket as well, so passing cancel alone sets both flags.
  event.IsStationTicket = stationTicket || cancel;
  event.IsCancelTicket = cancel;
  return event;
}

TEST(PrintAlertForTest, NamesWhatDidNotPrint) {
  struct Case {
    print::ReceiptJobEvent event;
    bool failed;
    std::string title;
  };
  // An empty order number or station name drops out of the title, and a station name is trimmed: "
  // Grill " with order 17 gives "Grill ticket for order 17". A cancel ticket is named as such even
  // though its station flag is set too.
  const std::vector<Case> cases = {
      {receiptEvent(), true, "Receipt did not print"},
      {receiptEvent("17"), true, "Receipt for order 17 did not print"},
      {receiptEvent("17"), false, "Receipt for order 17 is stuck — printer problem"},
      {receiptEvent("", "", true), true, "Station ticket did not print"},
      {receiptEvent("17", " Grill ", true), false, "Grill ticket for order 17 is stuck — printer problem"},
      {receiptEvent("", "", false, true), true, "Cancel ticket did not print"},
      {receiptEvent("", "Grill", false, true), true, "Grill cancel ticket did not print"},
      {receiptEvent("17", "Grill", false, true), false, "Grill cancel ticket for order 17 is stuck — printer problem"},
  };
  for (const Case& c : cases) {
    const printAlert alert = printAlertFor(c.failed, c.event);
    EXPECT_EQ(alert.title, c.title);
    EXPECT_EQ(alert.jobID, "job-1");
    EXPECT_EQ(alert.danger, c.failed) << c.title;
  }
  // Without an error a stuck job says what to check; a failed one says nothing more.
  EXPECT_EQ(printAlertFor(false, receiptEvent()).detail, "Still retrying. Check the printer's power, paper and cable.");
  EXPECT_EQ(printAlertFor(true, receiptEvent()).detail, "");
  // An error takes the place of the standing advice to check the printer, and the identifier goes
  // together with its quotes: printer "3f2b…" is offline becomes printer Grill is offline.
  print::ReceiptJobEvent quoting = receiptEvent("17", "Grill", true);
  quoting.Error = "printer \"" + kUUID + "\" is offline";
  EXPECT_EQ(printAlertFor(false, quoting).detail, "printer Grill is offline");
}

TEST(PlainPrintErrorTest, StaffSentencesAndNoIdentifiers) {
  struct Case {
    std::string error;
    std::string station;
    std::string want;
  };
  // The same identifier in upper case, to hold the replacement to ignoring case.
  const std::string upper = "3F2B8C1E-9A4D-4E7B-8C2A-1D5E6F7A8B9C";
  // The two known causes are found inside a longer text and whatever the case. Otherwise the error
  // is trimmed and each full identifier replaced, two in one text included. A blank station name
  // becomes "this station", an identifier lacking its last group stays as it is, and the \1 in a
  // station name is inserted literally, not read as a reference to a matched group.
  const std::vector<Case> cases = {
      {"", "Grill", ""},
      {"  \t ", "Grill", ""},
      {"spool: No Receipt Printer configured", "Grill", "No receipt printer is set up on this till. Add one in Print › Printers."},
      {"Printer lookup failed: gone", "", "The printer for this ticket is not connected to this till. Check Print › Printers."},
      {"printer x not found (neither local id nor server id)", "Grill",
       "The printer for this ticket is not connected to this till. Check Print › Printers."},
      {"  printer \"" + kUUID + "\" is offline ", " Grill ", "printer Grill is offline"},
      {"station " + kUUID + " has no printer", "Grill", "station Grill has no printer"},
      {"printer " + upper + " and \"" + kUUID + "\" failed", "Bar", "printer Bar and Bar failed"},
      {"station " + kUUID + " has no printer", "  ", "station this station has no printer"},
      {"printer 3f2b8c1e-9a4d-4e7b-8c2a is gone", "Grill", "printer 3f2b8c1e-9a4d-4e7b-8c2a is gone"},
      {"station " + kUUID + " is off", "A\\1 bar", "station A\\1 bar is off"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plainPrintError(c.error, c.station), c.want) << c.error;
  }
}

// The station name is padded on purpose: the titles below must come out with it trimmed.
print::FailoverItem failoverIn(std::string state, bool problem = false, std::string error = "") {
  print::FailoverItem item;
  item.ID = "local:T1";
  item.StationName = " Grill ";
  item.OrderNumber = "17";
  item.HostName = "Bar till";
  item.Reason = "unconfirmed";
  item.State = std::move(state);
  item.PrinterProblem = problem;
  item.Error = std::move(error);
  return item;
}

TEST(FailoverTextTest, TitleAndDetailByState) {
  struct Case {
    print::FailoverItem item;
    std::string title;
    std::string detail;
  };
  // What the reason "unconfirmed" reads like with the host name filled in; a detail falls back to
  // it when there is no error to tell.
  const std::string base = "Bar till did not confirm it in time.";
  // Only the pending state adds the question about printing here. An error replaces the base
  // sentence for a failed copy or one stuck on a printer problem; a failed copy without an error
  // keeps the base. A dismissed item keeps the pending title but no longer asks.
  const std::vector<Case> cases = {
      {failoverIn("pending"), "Grill ticket for order 17 was not confirmed",
       base + " Print it here? It will be marked DUPLICATE."},
      {failoverIn("printing"), "Printing the Grill ticket for order 17 here…", base},
      {failoverIn("printing", true, "Paper out"), "Grill ticket for order 17 is stuck here — printer problem",
       "Paper out. Fix the printer, or dismiss to stop trying."},
      {failoverIn("printed"), "Grill ticket for order 17 submitted here, marked DUPLICATE", base},
      {failoverIn("failed", false, "unknown printer"), "Grill ticket for order 17 did not print here either",
       "unknown printer"},
      {failoverIn("failed"), "Grill ticket for order 17 did not print here either", base},
      {failoverIn("dismissed"), "Grill ticket for order 17 was not confirmed", base},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failoverTitle(c.item), c.title);
    EXPECT_EQ(failoverDetail(c.item), c.detail) << c.title;
  }
  // With everything optional left empty, "Station" stands in for the name and the order is left
  // out. The cancel banner in the payload is what turns the ticket into a cancel ticket, and the
  // reason "no_host" needs no host name.
  print::FailoverItem bare = failoverIn("pending");
  bare.StationName = "";
  bare.OrderNumber = "";
  bare.HostName = "";
  bare.Reason = "no_host";
  bare.Payload.CancelBanner = " CANCELLED ";
  EXPECT_EQ(failoverTitle(bare), "Station cancel ticket was not confirmed");
  EXPECT_EQ(failoverDetail(bare),
            "No till is connected to this station's printer. Print it here? It will be marked DUPLICATE.");
}

// How many events of each topic the bus has handed out. Subscribed after
// the area, so that an event counted here has been handled there. The counts
// live apart from the object: a bus worker may still run a handler it picked
// up just before the unsubscribe.
class Heard {
 public:
  explicit Heard(events::Bus& bus) {
    for (const char* topic : {"receipt.job.failed", "receipt.job.retrying", "receipt.job.printed",
                              "print.failover.changed", "print.station_board.changed"}) {
      unsubscribes_.push_back(bus.Subscribe(topic, [counts = counts_, topic = std::string(topic)](
                                                       const Context&, const events::Event&) {
        {
          std::lock_guard lock(counts->mu);
          ++counts->byTopic[topic];
        }
        // Notified after the lock is released, so a woken waiter does not run straight into a
        // mutex that is still held.
        counts->changed.notify_all();
        return Ok();
      }));
    }
  }
  ~Heard() {
    for (const events::UnsubscribeFunc& unsubscribe : unsubscribes_) unsubscribe();
  }
  // A copy would hold the same unsubscribe functions and call them a second time.
  Heard(const Heard&) = delete;
  Heard& operator=(const Heard&) = delete;

  // Waits until `count` events of the topic have been handed out in all.
  void WaitFor(const std::string& topic, int count) {
    // The count is a total since this object was made, not a number of further events. The
    // condition is checked before sleeping, so an event that came earlier is not missed. After ten
    // seconds the test is marked failed but runs on.
    std::unique_lock lock(counts_->mu);
    EXPECT_TRUE(counts_->changed.wait_for(lock, 10s, [&] { return counts_->byTopic[topic] >= count; }))
        << topic << " " << count;
  }
  int Count(const std::string& topic) {
    std::lock_guard lock(counts_->mu);
    // A topic not heard yet is entered here with a count of zero.
    return counts_->byTopic[topic];
  }

 private:
  struct Counts {
    std::mutex mu;
    std::condition_variable changed;
    std::map<std::string, int> byTopic;
  };
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
  std::vector<events::UnsubscribeFunc> unsubscribes_;
};

// The area alone in a headless window over the register's engine, whose
// failover manager keeps its items in the migrated database and prints its
// duplicates through the real receipt spooler; the spooler's workers never
// start, so a duplicate stays queued in receipt_jobs.
class PrintAttentionTest : public testing::RegisterTest {
 protected:
  // The module is given a bare pointer to the spooler, so the fixture must keep the spooler alive
  // until the module has been torn down.
  void BeforeStart(checkout::Module& module) override {
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO printers (id, name, address, printer_type) VALUES (?, ?, ?, ?)", "P1",
                          "Kitchen", "Kitchen_Queue", "receipt"));
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
    printers_ = std::make_unique<print::PrinterRepo>(*db_, *clock_);
    spooler_ = std::make_unique<print::ReceiptSpooler>(*jobs_, *printers_, printer_, nullptr, *bus_,
                                                       logging::Discard(), print::SpoolerConfig{},
                                                       print::DefaultReceiptConfig(), *clock_);
    module.SetReceiptSpooler(spooler_.get());
  }
  // The base set-up comes first: Build needs the module and the bus it leaves behind. An absent
  // failover manager ends the set-up here rather than in each test.
  void SetUp() override {
    RegisterTest::SetUp();
    ASSERT_TRUE(module_->Failover());
    Build();
  }
  // The order matters. The listener and the area leave while bus and window still exist, the
  // managers stop before the base takes down what they work on, and the spooler goes last because
  // the module held a pointer to it.
  void TearDown() override {
    heard_.reset();
    attention_.reset();
    for (const auto& manager : managers_) manager->Stop();
    RegisterTest::TearDown();
    spooler_.reset();
  }
  // A new area over the module, or over `resolve` when given.
  void Build(printAttention::Resolve resolve = nullptr) {
    // The old area is released before its window is replaced below, since the host has to outlive
    // the area.
    heard_.reset();
    attention_.reset();
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1100, 900}, .density = 1});
    // The host carries plain pointers. With held_ as its task runner, background work started by a
    // tap waits until RunHeld, and the area's clock is the window's own.
    const screen_kit::RegisterHost host{.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()};
    // Without a resolve function the area comes from the same factory the register uses, over the
    // module's own manager; with one, the test chooses the failover source.
    attention_ = resolve ? std::make_unique<printAttention>(host, log_.Logger(), std::move(resolve), bus_)
                         : newPrintAttention(module_, host, log_.Logger());
    // The counts start again from zero here, so a total given to WaitFor covers only events since
    // the last Build.
    heard_ = std::make_unique<Heard>(*bus_);
  }
  void Draw() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { attention_->Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // The click is only recorded by the window; the frame drawn after it lets Layout act on it. A
  // null button means that the banner or alert is not on screen.
  void Tap(const toolkit::Clickable* button) {
    ASSERT_NE(button, nullptr) << "not drawn";
    ClickArea(button);
    Draw();
  }
  void RunHeld() {
    // Runs the waiting tasks on the test's own thread, so their effects are complete before the
    // frame that follows.
    for (clock::Task& task : held_.Take()) task();
    Draw();
  }
  // Published from the test, handled on a bus worker; back once handled.
  void Publish(const events::Topic<print::ReceiptJobEvent>& topic, print::ReceiptJobEvent event) {
    const std::string name(topic.Name);
    // Read before publishing: a worker may count the event before Publish returns, and a later
    // reading would then make the wait ask for one event too many. From 3, the wait is for 4.
    const int before = heard_->Count(name);
    ASSERT_TRUE(events::Publish(*bus_, ctx_, topic, std::move(event)));
    heard_->WaitFor(name, before + 1);
  }
  // A job of this till's spooler, made a minute ago.
  print::ReceiptJobEvent job(const std::string& id, int attempts = 1, std::string status = "retrying") {
    // The defaults describe a first retry, which raises no alert; a test passes 2 attempts to get
    // one. The order number equals the id, so job "10" shows as "Receipt for order 10".
    print::ReceiptJobEvent event;
    event.JobID = id;
    event.IdempotencyKey = "sale-" + id;
    event.Status = std::move(status);
    event.Attempts = attempts;
    event.OrderNumber = id;
    // Taken from the clock of the current window, the one the area measures age by, so an event
    // should be made after Build and not before.
    event.CreatedAt = driver_->Steady().Now() - 1min;
    return event;
  }
  // A station ticket another till did not confirm.
  static print::FailoverRequest ticket(const std::string& key, const std::string& order) {
    // The key decides the names the tests look for: "T1" becomes the item "local:T1", and its
    // printed copy gets the key "T1-failover".
    print::FailoverRequest request;
    request.IdempotencyKey = key;
    request.StationID = "ST1";
    request.StationName = "Grill";
    request.OrderNumber = order;
    request.HostName = "Bar till";
    request.Reason = "unconfirmed";
    request.Mode = "prompt";
    request.Payload.StoreID = "S1";
    request.Payload.OrderID = "A" + order;
    request.Payload.OrderNumber = order;
    request.Payload.StationName = "Grill";
    request.Payload.IsStationTicket = true;
    print::ReceiptLineItem burger;
    burger.Name = "Burger";
    burger.Quantity = "2";
    request.Payload.LineItems.push_back(burger);
    return request;
  }
  // A manager of its own on the test's spooler, keeping nothing across restarts.
  std::shared_ptr<print::failover::FailoverManager> Manager() {
    auto manager = std::make_shared<print::failover::FailoverManager>(
        std::make_shared<print::failover::SpoolerSubmitter>(*spooler_), nullptr, bus_, logging::Discard(),
        [clock = clock_] { return clock->Now(); });
    manager->Start();
    // Kept so that TearDown stops it even when a failed assertion leaves the test early; a test
    // that stops it itself just has it stopped twice.
    managers_.push_back(manager);
    return manager;
  }
  // Waits for the manager to announce `count` changes in all.
  void WaitChanges(int count) { heard_->WaitFor("print.failover.changed", count); }
  // Shortens each alert to its job id and "failed" or "stuck", in the area's order, newest first.
  std::vector<std::string> Alerts() const {
    std::vector<std::string> alerts;
    for (const printAlert& alert : attention_->alertSnapshot()) {
      alerts.push_back(alert.jobID + (alert.danger ? " failed" : " stuck"));
    }
    return alerts;
  }
  // Lists every queued job, not only duplicates, so an expected list of one key also proves that
  // nothing else was queued.
  std::vector<std::string> CopyKeys() {
    std::vector<std::string> keys;
    auto rows = db_->Query(ctx_, "SELECT idempotency_key FROM receipt_jobs ORDER BY idempotency_key");
    EXPECT_TRUE(rows) << rows.error().Message();
    if (!rows) return keys;
    while (rows->Next()) keys.push_back(rows->Get<std::string>(0).value_or(""));
    return keys;
  }
  // For a button that has no drawn label and can be told only by the description of its clickable
  // area.
  bool AreaDescribed(std::string_view description) const {
    for (const auto& area : driver_->Record().areas) {
      if (area.description == description) return true;
    }
    return false;
  }

  // The spooler is built on references to the two repositories, so they are declared before it and
  // destroyed after it.
  std::shared_ptr<print::testing::FakeBasicDriver> printer_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::unique_ptr<print::PrinterRepo> printers_;
  std::unique_ptr<print::ReceiptSpooler> spooler_;
  std::vector<std::shared_ptr<print::failover::FailoverManager>> managers_;
  std::unique_ptr<printAttention> attention_;
  std::unique_ptr<Heard> heard_;
};

// Each case starts with a fresh area, so no alert carries over from the case before.
TEST_F(PrintAttentionTest, AlertRules) {
  enum class On : std::uint8_t { kFailed, kRetrying, kPrinted };
  struct Step {
    On on;
    print::ReceiptJobEvent event;
  };
  struct Case {
    std::string name;
    // A function rather than a ready list: job() reads the window's clock, and the window is
    // replaced by the Build at the start of each case.
    std::function<std::vector<Step>()> steps;
    std::vector<std::string> want;
  };
  auto old = [&](std::string id, clock::Duration age) {
    print::ReceiptJobEvent event = job(std::move(id));
    event.CreatedAt = driver_->Steady().Now() - age;
    return event;
  };
  auto keyed = [&](std::string id, std::string key) {
    print::ReceiptJobEvent event = job(std::move(id));
    event.IdempotencyKey = std::move(key);
    return event;
  };
  // A retry raises an alert from the second attempt on, while a held job does so even with none. A
  // later retry does not soften a failure to "stuck". A key with the failover suffix belongs to a
  // duplicate, which has its own banner, and gets no alert. A job exactly 30 minutes old still
  // counts; one of 31 minutes does not.
  const std::vector<Case> cases = {
      {"a first retry", [&] { return std::vector<Step>{{On::kRetrying, job("j1", 1)}}; }, {}},
      {"a later retry", [&] { return std::vector<Step>{{On::kRetrying, job("j1", 1)}, {On::kRetrying, job("j1", 2)}}; },
       {"j1 stuck"}},
      {"a failure after a retry, in place",
       [&] {
         // After the two retries the list reads j1, j2. The failure of j2 changes its entry where
         // it stands; moving it to the front would give j2, j1.
         return std::vector<Step>{{On::kRetrying, job("j2", 2)}, {On::kRetrying, job("j1", 2)}, {On::kFailed, job("j2")}};
       },
       {"j1 stuck", "j2 failed"}},
      {"a retry after a failure",
       [&] { return std::vector<Step>{{On::kFailed, job("j1")}, {On::kRetrying, job("j1", 3)}}; }, {"j1 failed"}},
      {"a held job", [&] { return std::vector<Step>{{On::kRetrying, job("j1", 0, "held")}}; }, {"j1 stuck"}},
      {"a duplicate's key", [&] { return std::vector<Step>{{On::kFailed, keyed("j1", "sale-j1-failover-2")}}; }, {}},
      {"older than the limit", [&] { return std::vector<Step>{{On::kFailed, old("j1", 31min)}}; }, {}},
      {"just at the limit", [&] { return std::vector<Step>{{On::kFailed, old("j1", 30min)}}; }, {"j1 failed"}},
      {"a zero creation time",
       [&] {
         print::ReceiptJobEvent unknown = job("j1");
         // A zero time means the age is unknown. Measured like a real time it would look far older
         // than the limit and the failure would be lost.
         unknown.CreatedAt = {};
         return std::vector<Step>{{On::kFailed, unknown}};
       },
       {"j1 failed"}},
      {"printed at last",
       [&] {
         // Printing j1 removes only its own alert; the one for j2 stays.
         return std::vector<Step>{{On::kFailed, job("j1")}, {On::kRetrying, job("j2", 2)}, {On::kPrinted, job("j1")}};
       },
       {"j2 stuck"}},
  };
  for (const Case& c : cases) {
    Build();
    for (const Step& step : c.steps()) {
      Publish(step.on == On::kFailed     ? print::kReceiptJobFailed
              : step.on == On::kRetrying ? print::kReceiptJobRetrying
                                         : print::kReceiptJobPrinted,
              step.event);
    }
    EXPECT_EQ(Alerts(), c.want) << c.name;
  }
}

TEST_F(PrintAttentionTest, EightAlertsAreKeptAndTwoShown) {
  for (int i = 1; i <= 10; ++i) Publish(print::kReceiptJobFailed, job(std::to_string(i)));
  // Of ten failures the two oldest, 1 and 2, have been pushed out.
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"10 failed", "9 failed", "8 failed", "7 failed", "6 failed",
                                                "5 failed", "4 failed", "3 failed"}));
  Draw();
  EXPECT_TRUE(Shows("Receipt for order 10 did not print"));
  EXPECT_TRUE(Shows("Receipt for order 9 did not print"));
  // Kept in the list but not drawn: only the two newest get a banner.
  EXPECT_FALSE(Shows("Receipt for order 8 did not print"));

  // A payload of another type on the topic is left alone.
  const int before = heard_->Count("receipt.job.failed");
  ASSERT_TRUE(bus_->Publish(ctx_, events::Event{"receipt.job.failed", std::string("job-11")}));
  heard_->WaitFor("receipt.job.failed", before + 1);
  EXPECT_EQ(Alerts().size(), 8u);

  // The cashier closes the newest; the next one moves up.
  Tap(Attention::CloseAlert(*attention_, "10"));
  Draw();
  EXPECT_FALSE(Shows("Receipt for order 10 did not print"));
  EXPECT_TRUE(Shows("Receipt for order 8 did not print"));
  EXPECT_EQ(Alerts().size(), 7u);
}

TEST_F(PrintAttentionTest, FiveFailoversShowThreeBannersAndACount) {
  // Drawn before anything is raised, to show that the empty area puts nothing on screen.
  Draw();
  EXPECT_TRUE(driver_->Record().items.empty()) << "nothing to show";
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(module_->Failover()->Raise(ticket("T" + std::to_string(i), std::to_string(i))));
  Publish(print::kReceiptJobFailed, job("j1"));
  Draw();
  for (int i = 1; i <= 5; ++i) {
    // The first three raised get banners, in the order they were raised; the other two are only
    // counted in the line below them.
    EXPECT_EQ(Shows("Grill ticket for order " + std::to_string(i) + " was not confirmed"), i <= 3) << i;
  }
  const toolkit::DrawnItem* more = DrawnText("2 more station ticket(s) waiting");
  const toolkit::DrawnItem* third = DrawnText("Grill ticket for order 3 was not confirmed");
  const toolkit::DrawnItem* alert = DrawnText("Receipt for order j1 did not print");
  ASSERT_NE(more, nullptr);
  ASSERT_NE(third, nullptr);
  ASSERT_NE(alert, nullptr);
  EXPECT_LT(third->rect.y0, more->rect.y0) << "the count under the banners";
  EXPECT_LT(more->rect.y0, alert->rect.y0) << "the alerts under the count";
}

TEST_F(PrintAttentionTest, EachStateHasItsToneAndButtons) {
  struct Case {
    std::string state;
    // Drives the manager's one item, "local:T1", to the state; the copy's key
    // is "T1-failover".
    std::function<void(print::failover::FailoverManager&)> drive;
    components::StatusTone tone;
    std::set<std::string> buttons;
  };
  auto printHere = [&](print::failover::FailoverManager& m) { ASSERT_TRUE(m.PrintHere("local:T1")); };
  // Makes the step that prints the copy and then reports its fate. Topic and error are captured by
  // value because they are parameters that end with this call, while the step runs later.
  auto copyEvent = [&](const events::Topic<print::ReceiptJobEvent>& topic, std::string error) {
    return [&, topic, error](print::failover::FailoverManager& m) {
      printHere(m);
      print::ReceiptJobEvent copy = job("copy", 2);
      // The manager matches the event to its item by this key; the job id "copy" plays no part in
      // it.
      copy.IdempotencyKey = "T1-failover";
      copy.Error = error;
      Publish(topic, copy);
    };
  };
  const std::vector<Case> cases = {
      {"pending", [](print::failover::FailoverManager&) {}, components::ToneWarning, {"Print here", "Dismiss"}},
      {"failed", copyEvent(print::kReceiptJobFailed, "Paper out"), components::ToneDanger, {"Try again", "Dismiss"}},
      {"printed", copyEvent(print::kReceiptJobPrinted, ""), components::ToneSuccess, {"Clear notice"}},
      {"printing with a printer problem", copyEvent(print::kReceiptJobRetrying, "Paper out"), components::ToneWarning,
       {"Dismiss"}},
      {"printing", printHere, components::ToneInfo, {}},
  };
  // The printing state offers no button at all: until the copy prints, fails or meets a printer
  // problem, there is nothing for staff to decide.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Started before Build, so the listener made there subscribes after the manager too. Once
    // Publish returns, the manager has already dealt with the copy's event.
    std::shared_ptr<print::failover::FailoverManager> manager = Manager();
    Build([source = failoverSourceOf(manager)] { return source; });
    ASSERT_TRUE(manager->Raise(ticket("T1", "17")));
    c.drive(*manager);
    const std::vector<print::FailoverItem> items = manager->Items();
    ASSERT_EQ(items.size(), 1u);
    Draw();
    // The expected words come from the text functions, whose wording has its own test; what counts
    // here is the tone and the buttons.
    const toolkit::DrawnItem* title = DrawnText(failoverTitle(items[0]));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->color, components::ToneForeground(driver_->theme(), c.tone));
    EXPECT_TRUE(Shows(failoverDetail(items[0])));
    std::set<std::string> buttons;
    for (const char* label : {"Print here", "Try again", "Dismiss"}) {
      if (Shows(label)) buttons.insert(label);
    }
    if (AreaDescribed("Clear notice")) buttons.insert("Clear notice");
    // Compared as whole sets, so a button too many fails just like a missing one.
    EXPECT_EQ(buttons, c.buttons);
    // The next case uses the same ticket and copy key on the same bus, so this manager must not go
    // on reacting to its events.
    manager->Stop();
  }
}

TEST_F(PrintAttentionTest, APrintedNoticeClosesAtOnce) {
  print::failover::FailoverManager& manager = *module_->Failover();
  ASSERT_TRUE(manager.Raise(ticket("T1", "17")));
  ASSERT_TRUE(manager.PrintHere("local:T1"));
  // The spooler's workers do not run, so the news that the copy printed has to be published by
  // hand.
  print::ReceiptJobEvent copy = job("copy");
  copy.IdempotencyKey = "T1-failover";
  Publish(print::kReceiptJobPrinted, copy);
  Draw();
  ASSERT_TRUE(Shows("Grill ticket for order 17 submitted here, marked DUPLICATE"));
  Tap(Attention::Dismiss(*attention_, "local:T1"));
  RunHeld();
  EXPECT_TRUE(manager.Items().empty());
  EXPECT_FALSE(Shows("Grill ticket for order 17 submitted here, marked DUPLICATE"));
  // The buttons are kept by failover id and pruned once the item is gone, so the lookup finds
  // none.
  EXPECT_EQ(Attention::Dismiss(*attention_, "local:T1"), nullptr) << "its button went with it";
}

TEST_F(PrintAttentionTest, PrintHereQueuesOneDuplicateAlsoAfterTwoQuickTaps) {
  print::failover::FailoverManager& manager = *module_->Failover();
  ASSERT_TRUE(manager.Raise(ticket("T1", "17")));
  Draw();
  ASSERT_TRUE(Shows("Print here"));
  // One pointer serves both taps: the buttons live in a map, whose entries stay in place while
  // others come and go.
  toolkit::Clickable* print = Attention::Print(*attention_, "local:T1");
  Tap(print);
  Tap(print);
  // The first task has not run yet, so the failover still counts as in flight and the second tap
  // starts nothing.
  EXPECT_EQ(held_.Held(), 1u) << "the second tap waits for the first";
  EXPECT_TRUE(CopyKeys().empty()) << "nothing prints on the frame thread";
  RunHeld();
  EXPECT_EQ(CopyKeys(), std::vector<std::string>{"T1-failover"});
  const std::vector<print::FailoverItem> items = manager.Items();
  ASSERT_EQ(items.size(), 1u);
  // It stays at "printing" because no worker takes the queued copy any further.
  EXPECT_EQ(items[0].State, "printing");
  EXPECT_TRUE(Shows("Printing the Grill ticket for order 17 here…"));
  EXPECT_FALSE(Shows("Print here"));
  EXPECT_FALSE(log_.Has("failover print here"));
}

TEST_F(PrintAttentionTest, ARefusedDismissIsLoggedAndTheBannerKeepsTheManagersState) {
  print::failover::FailoverManager& manager = *module_->Failover();
  ASSERT_TRUE(manager.Raise(ticket("T1", "17")));
  ASSERT_TRUE(manager.PrintHere("local:T1"));
  // A second attempt with an error puts the item in the one printing state that offers Dismiss.
  print::ReceiptJobEvent copy = job("copy", 2);
  copy.IdempotencyKey = "T1-failover";
  copy.Error = "Paper out";
  Publish(print::kReceiptJobRetrying, copy);
  // The copy reached the printer meanwhile: it can no longer be withdrawn.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE receipt_jobs SET status = 'printing' WHERE idempotency_key = ?", "T1-failover"));
  Draw();
  ASSERT_TRUE(Shows("Grill ticket for order 17 is stuck here — printer problem"));
  Tap(Attention::Dismiss(*attention_, "local:T1"));
  RunHeld();
  const std::vector<std::string> warned = log_.WithMessage("failover dismiss");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find("local:T1"), std::string::npos) << warned[0];
  EXPECT_NE(warned[0].find("the duplicate is already at the printer and cannot be withdrawn"), std::string::npos)
      << warned[0];
  // The refusal changes nothing on screen: the banner is drawn from the manager's items, and the
  // item is still "printing" with its problem.
  EXPECT_TRUE(Shows("Grill ticket for order 17 is stuck here — printer problem"));
  EXPECT_TRUE(Shows("Paper out. Fix the printer, or dismiss to stop trying."));
  EXPECT_EQ(manager.Items().at(0).State, "printing");
}

TEST_F(PrintAttentionTest, TheRegisterShowsItBetweenTheStripAndThePanes) {
  ASSERT_TRUE(module_->Failover()->Raise(ticket("T1", "17")));
  // Its notice handed out first, so that the counts below are the later changes'.
  WaitChanges(1);
  // The register's own area, in the register's window.
  heard_.reset();
  attention_.reset();
  Open({.idle = true});
  // Made after the register has opened, so its handlers come first and a counted change has
  // already asked for its frame.
  heard_ = std::make_unique<Heard>(*bus_);
  const toolkit::DrawnItem* banner = DrawnText("Grill ticket for order 17 was not confirmed");
  const toolkit::DrawnItem* search = DrawnText("Search products or scan barcode…");
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(search, nullptr);
  // The banner's lower edge lies above the upper edge of the search field, so the two do not
  // overlap.
  EXPECT_LT(banner->rect.y1, search->rect.y0);

  // The station board's and the failovers' changes ask for a frame.
  int before = driver_->RedrawRequests();
  ASSERT_TRUE(events::Publish(*bus_, ctx_, print::kStationBoardChanged, std::string("sale-1")));
  heard_->WaitFor("print.station_board.changed", 1);
  EXPECT_GT(driver_->RedrawRequests(), before) << "a station board change";
  before = driver_->RedrawRequests();
  ASSERT_TRUE(module_->Failover()->Raise(ticket("T2", "18")));
  heard_->WaitFor("print.failover.changed", 1);
  EXPECT_GT(driver_->RedrawRequests(), before) << "a failover change";
}

TEST_F(PrintAttentionTest, WithoutAModuleNothingShows) {
  driver_ = toolkit::testing::Headless::New({.sizeDp = {800, 600}, .density = 1});
  attention_ = newPrintAttention(nullptr, {.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
                                 log_.Logger());
  // The listener from the set-up still hears this on the fixture's bus, so the event has really
  // been handed out by the time the area is checked.
  Publish(print::kReceiptJobFailed, job("j1"));
  Draw();
  EXPECT_TRUE(driver_->Record().items.empty());
  EXPECT_TRUE(attention_->alertSnapshot().empty()) << "no bus, no alerts";
}

}  // namespace
}  // namespace qb::register_panel
