// The print activity view of the Job History screen over the real ledger,
// the real label spooler and a migrated database; its tasks are held until
// the test runs them, its refresh follows the headless driver's steady clock.
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/history/testing/history_screen.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;

// Adds the activity view's helpers to the history screen's fixture. A load goes through two steps
// the tests control: the held task is run, then a frame is drawn that applies its result.
class ActivityPanelTest : public testing::HistoryScreenTest {
 protected:
  void SetUp() override {
    HistoryScreenTest::SetUp();
    // A second printer beside P1 ("Shelf"), so tests can tell one printer's rows and queue from
    // another's.
    AddPrinter("P2", "Back", "label");
    UseDriver(driver_);
  }
  // The screen on its activity view with the first load done.
  void Open() {
    Make();
    Loaded();
  }
  // Runs the load under way and draws the frame that shows it.
  void Loaded() {
    // The task only fills the result slot; until the next frame takes it, the view stays busy with
    // its old rows.
    Tasks().RunAll();
    Frame();
  }
  ActivityPanel& View() { return *Panel().activityPanel(); }
  // Points into the view's own rows, so it must be fetched again after a load; null when the job
  // isn't on the page.
  const print::PrintActivity* Row(const std::string& id) {
    for (const auto& row : View().jobs()) {
      if (row.JobID == id) return &row;
    }
    return nullptr;
  }
  // The texts drawn on the line below the row's first line, and further.
  std::vector<std::string> LinesFrom(std::string_view first, std::size_t count) const {
    std::vector<std::string> lines;
    auto found = Texts(first);
    // An empty list when the line isn't drawn, so a comparison fails with a readable difference.
    if (found.empty()) return lines;
    std::vector<toolkit::DrawnItem> below;
    for (const auto& item : ui_->Record().items) {
      // Starts at the top edge of the first match, so the result begins with that line and runs on
      // into the rows below it until `count` is reached.
      if (item.kind == toolkit::DrawnItem::Kind::kText && !item.deferred && item.rect.y0 >= found.front().rect.y0) {
        below.push_back(item);
      }
    }
    // Reading order, top to bottom and then left to right, so a row's buttons follow its two text
    // lines in the order they stand on screen.
    std::ranges::stable_sort(below, [](const auto& a, const auto& b) {
      return a.rect.y0 != b.rect.y0 ? a.rect.y0 < b.rect.y0 : a.rect.x0 < b.rect.x0;
    });
    for (std::size_t i = 0; i < below.size() && i < count; ++i) lines.push_back(below[i].text);
    return lines;
  }
  // Formats in the local zone as the view does, so the expected text holds in whatever zone the
  // test runs.
  static std::string Shown(std::chrono::system_clock::time_point t) {
    return fmt::format("{:%d %b %H:%M}", fmt::localtime(std::chrono::system_clock::to_time_t(t)));
  }
};

// Make() alone leaves the first load held, which gives a busy view to click on.
TEST_F(ActivityPanelTest, OneTaskRunsAtATimeAndItsControlsTakeNoInputMeanwhile) {
  Queue("Honey");
  Make();
  ASSERT_TRUE(View().busy());
  EXPECT_EQ(Tasks().Held(), 1U);
  for (const std::string button : {"Refresh", "Cancel waiting"}) {
    Click(button);
    // Draws once more so that a click that had been accepted would have taken effect before the
    // checks.
    Frame();
  }
  EXPECT_EQ(Tasks().Held(), 1U) << "clicks while busy are dropped";
  EXPECT_FALSE(View().confirmWaiting());
  Loaded();
  EXPECT_FALSE(View().busy());
  EXPECT_EQ(View().jobs().size(), 1U);
  EXPECT_TRUE(Shows("1 jobs | page 1"));
  Click("Refresh");
  EXPECT_TRUE(View().busy());
  EXPECT_EQ(Tasks().Held(), 1U);
  Loaded();
  EXPECT_EQ(View().message(), "") << "a load without action clears the line";
}

TEST_F(ActivityPanelTest, TheViewReloadsItselfEvery15Seconds) {
  Open();
  Frame();
  EXPECT_EQ(Tasks().Held(), 0U);
  // Each frame asks for another one 15 s on, so the refresh needs no input.
  auto next = UI().NextFrame();
  ASSERT_TRUE(next);
  EXPECT_LE(*next, UI().Steady().SteadyNow() + 15s);
  // 14 s is still short of the interval; the further second makes exactly 15 s, which is enough,
  // as the view compares with >=.
  UI().Steady().Advance(14s);
  Frame();
  EXPECT_EQ(Tasks().Held(), 0U);
  UI().Steady().Advance(1s);
  Frame();
  EXPECT_EQ(Tasks().Held(), 1U);
  Loaded();
}

// Covers three rows with different gaps: a queued label with everything set, a confirmed external
// print without staff, and a test print without printer or order.
TEST_F(ActivityPanelTest, RowsShowKindOrderStatusAndWhoAskedWhereAndWhen) {
  const Context ctx = Context::Background();
  const std::string queued = Queue("Honey", 3);
  // An external print the operating system confirmed, asked by nobody.
  attribution_ = {};
  driver_->print_result = std::string("ref-1");
  ASSERT_TRUE(activity_->PrintExternal(ctx, "shipping_label", "shipment:S1", "P2", "Back_Queue", {.Copies = 1},
                                       [](const Context&, const print::PrintOpts&) -> Result<std::string> {
                                         return std::string("ref-1");
                                       }));
  // Keyed by the reference the print returned, so Monitor finds this job finished and the row
  // becomes "OS completed".
  driver_->job_states["ref-1"] = std::string("completed");
  ASSERT_TRUE(activity_->Monitor(ctx));
  // A test print to no printer: no printer ID, no order.
  attribution_ = TillAttribution();
  ASSERT_TRUE(activity_->PrintExternal(ctx, "test", "", "", "", {.Copies = 1},
                                        [](const Context&, const print::PrintOpts&) -> Result<std::string> {
                                          return std::string();
                                        }));
  Open();

  const print::PrintActivity* label = Row(queued);
  ASSERT_NE(label, nullptr);
  const std::string first = fmt::format("label | {} | queued", queued);
  // The detail line ends in " | " because the reason is empty. The job is queued and not held, so
  // Cancel comes first and there is no Release.
  EXPECT_EQ(LinesFrom(first, 4),
            (std::vector<std::string>{first, fmt::format("{} | Ada Obi | Shelf | 3 copies | ", Shown(label->CreatedAt)),
                                      "Cancel", "Pause Brenk queue"}));
  const print::PrintActivity* external = nullptr;
  for (const auto& row : View().jobs()) {
    if (row.Kind == "shipping_label") external = &row;
  }
  ASSERT_NE(external, nullptr);
  EXPECT_EQ(LinesFrom("shipping label | shipment:S1 | OS completed", 2),
            (std::vector<std::string>{"shipping label | shipment:S1 | OS completed",
                                      fmt::format("{} | Unattributed / automatic | Back | 1 copy | {}",
                                                  Shown(external->CreatedAt), external->Reason)}));
  // No printer: no queue button; the job ID stands for the order.
  const print::PrintActivity* unassigned = nullptr;
  for (const auto& row : View().jobs()) {
    if (row.Kind == "test") unassigned = &row;
  }
  ASSERT_NE(unassigned, nullptr);
  EXPECT_EQ(unassigned->PrinterID, "");
  const std::string line = fmt::format("test | {} | submitted", unassigned->JobID);
  // The empty printer name leaves two spaces between its bars. "submitted" isn't a finished
  // status, so Cancel is still offered.
  EXPECT_EQ(LinesFrom(line, 3),
            (std::vector<std::string>{line, fmt::format("{} | Ada Obi |  | 1 copy | ", Shown(unassigned->CreatedAt)),
                                      "Cancel"}));
  EXPECT_EQ(Count("Pause Brenk queue"), 1U) << "the waiting row's only: a finished row has nothing to pause";
  EXPECT_NE(FillBehind("Pause Brenk queue"), components::BrandPrimary) << "no primary button on every row";

  // A paused queue with nothing waiting is resumed from its finished row.
  ASSERT_TRUE(activity_->Pause(ctx, "P2", true));
  Click("Refresh");
  Loaded();
  EXPECT_EQ(Count("Resume Brenk queue"), 1U);
}

// Walks one printer through pause, refused release, resume and release, then cancels a job on the
// other printer to show that only its row changes.
TEST_F(ActivityPanelTest, ReleaseCancelAndTheQueueButtonActOnTheirRows) {
  const Context ctx = Context::Background();
  const std::string held = Queue("Held", 1, "P2");
  const std::string other = Queue("Other", 1, "P2");
  ASSERT_TRUE(activity_->Pause(ctx, "P2", true));
  // Asking whether the job may go while its printer is paused is what turns it to "held"; the
  // second job, not asked about, stays queued.
  EXPECT_FALSE(activity_->CanProcess(ctx, held, "label", "P2", clock_.Now(), false));
  const std::string queued = Queue("Queued", 1, "P1");
  Open();
  const std::string heldLine = fmt::format("label | {} | held", held);
  // Index 2 is the first button, after the headline and the detail line.
  EXPECT_EQ(LinesFrom(heldLine, 5)[2], "Release");
  EXPECT_EQ(Count("Resume Brenk queue"), 2U) << "both rows of the paused printer";

  // The ledger refuses while the printer is paused, and says why.
  Click("Release");
  Loaded();
  EXPECT_EQ(View().message(), "resume this printer before releasing a job");
  Click("Resume Brenk queue");
  Loaded();
  EXPECT_EQ(View().message(), "Queue updated");
  EXPECT_FALSE(activity_->Paused(ctx, "P2"));
  EXPECT_EQ(Count("Resume Brenk queue"), 0U);
  // All three rows are still waiting and neither printer is paused any more, so each row offers to
  // pause its queue.
  EXPECT_EQ(Count("Pause Brenk queue"), 3U);
  Click("Release");
  Loaded();
  EXPECT_EQ(View().message(), "Queue updated");
  // The row is looked up anew, since the load replaced the rows.
  EXPECT_NE(Row(held)->Status, "held");

  // Cancel on the row of the queued job only.
  const auto line = Texts(fmt::format("label | {} | queued", queued));
  ASSERT_EQ(line.size(), 1U);
  // Every waiting row draws a "Cancel", so the right one is picked by position: below this job's
  // headline and less than 80 from its top.
  for (const auto& item : Texts("Cancel")) {
    if (item.rect.y0 > line.front().rect.y0 && item.rect.y0 < line.front().rect.y0 + 80) {
      ui_->Click(Middle(item.rect));
      break;
    }
  }
  Frame();
  Loaded();
  EXPECT_EQ(Row(queued)->Status, "cancelled");
  EXPECT_EQ(Row(other)->Status, "queued");
  EXPECT_EQ(Job(queued).Status, "cancelled");
}

// Cancels for one printer first and then for all, with a job on each, so the first pass can show
// that P2's job is left alone.
TEST_F(ActivityPanelTest, ConfirmCancellationCancelsTheWaitingWorkOfTheSelectedPrinters) {
  const std::string p1 = Queue("One", 1, "P1");
  const std::string p2 = Queue("Two", 1, "P2");
  Open();
  Click("Cancel waiting");
  EXPECT_TRUE(Shows("Cancel all waiting Brenk jobs for the selected printer? Already-submitted OS jobs are unchanged."));
  Click("Keep waiting");
  Frame();
  EXPECT_FALSE(View().confirmWaiting());
  EXPECT_EQ(Tasks().Held(), 0U);

  // One printer selected: only its work.
  Choose("All printers", "Shelf");
  // The choice starts a load, and the header controls take no input until it is done.
  Loaded();
  Click("Cancel waiting");
  Click("Confirm cancellation");
  Loaded();
  EXPECT_EQ(View().message(), "Queue updated");
  EXPECT_EQ(Job(p1).Status, "cancelled");
  // The job's own record says "pending" where the activity row says "queued".
  EXPECT_EQ(Job(p2).Status, "pending");

  // "All printers": every printer's.
  Choose("Shelf", "All printers");
  Loaded();
  Click("Cancel waiting");
  Click("Confirm cancellation");
  // The question closes with the click itself, before the cancellation has run.
  EXPECT_FALSE(View().confirmWaiting());
  Loaded();
  EXPECT_EQ(View().message(), "Queue updated");
  EXPECT_EQ(Job(p2).Status, "cancelled");
  // The next automatic refresh clears the line.
  UI().Steady().Advance(15s);
  Frame();
  Loaded();
  EXPECT_EQ(View().message(), "");
}

TEST_F(ActivityPanelTest, TheSelectedPrinterIsKeptOrFallsBackToAllPrinters) {
  Queue("One", 1, "P1");
  Open();
  // A reference to the view's own dropdown, so the checks below see each reload without fetching
  // it again.
  const auto& dd = View().printerDropdown();
  EXPECT_EQ(dd.Items, (std::vector<std::string>{"All printers", "Back", "Shelf"}));
  Choose("All printers", "Shelf");
  EXPECT_TRUE(View().busy()) << "the change reloads";
  Loaded();
  Click("Refresh");
  Loaded();
  EXPECT_EQ(dd.Items[static_cast<std::size_t>(dd.Selected)], "Shelf");

  // A printer with no rows goes away while selected.
  Choose("Shelf", "Back");
  Loaded();
  ASSERT_TRUE(printers_->Delete(Context::Background(), "P2"));
  Click("Refresh");
  Loaded();
  // The reload no longer lists P2, so the selection drops to item 0. The same frame sees the
  // change of printer and starts another load, which is why the view is busy again.
  EXPECT_EQ(dd.Selected, 0);
  EXPECT_TRUE(View().busy()) << "the fall-back reloads from the first page";
  EXPECT_EQ(View().offset(), 0);
  Loaded();
  EXPECT_EQ(dd.Items, (std::vector<std::string>{"All printers", "Shelf"}));
}

TEST_F(ActivityPanelTest, ThePagerMovesAPageAtATime) {
  // 401 jobs make two full pages of 200 and a third with one row.
  for (int i = 0; i < 401; ++i) Queue(fmt::format("Label {}", i));
  Open();
  EXPECT_TRUE(Shows("200 jobs | page 1"));
  Click("Previous");
  Frame();
  EXPECT_EQ(Tasks().Held(), 0U) << "no previous page";
  Click("Next");
  // The offset moves with the click, before the page it asks for has been loaded.
  EXPECT_EQ(View().offset(), 200);
  Loaded();
  EXPECT_TRUE(Shows("200 jobs | page 2"));
  Click("Next");
  Loaded();
  EXPECT_EQ(View().offset(), 400);
  EXPECT_TRUE(Shows("1 jobs | page 3"));
  Click("Next");
  Frame();
  EXPECT_EQ(Tasks().Held(), 0U) << "fewer rows than a page: no next page";
  Click("Previous");
  Loaded();
  EXPECT_EQ(View().offset(), 200);
}

}  // namespace
}  // namespace qb::print_panels
