// The Job History screen's label history over a migrated database, the real
// label spooler and the real print activity ledger.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "internal/modules/print/jobs/topics.h"
#include "internal/ui/panels/print/history/testing/history_screen.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;

// The expected fills as plain values. Grey is shared by five states in the table below (pending,
// skipped, cancelled, unconfirmed, held), so colour alone does not identify a status.
constexpr toolkit::Color kBadgeGrey = toolkit::Rgb(0x9CA3AF);
constexpr toolkit::Color kBadgeBlue = toolkit::Rgb(0x3B82F6);
constexpr toolkit::Color kBadgeGreen = toolkit::Rgb(0x10B981);
constexpr toolkit::Color kBadgeAmber = toolkit::Rgb(0xF59E0B);
constexpr toolkit::Color kBadgeRed = toolkit::Rgb(0xEF4444);
constexpr toolkit::Color kBadgeViolet = toolkit::Rgb(0x8B5CF6);

// The captions ButtonsOf recognises. A button whose caption is missing here is silently left out
// of its result, so a new row button needs an entry.
const std::vector<std::string> kButtons = {"Retry Now", "Cancel", "Reprint", "Void All", "Reprint (may duplicate)"};

// The helpers find things by position in the recorded frame: a title leads to its card, the card
// to the texts inside it, and those to buttons, lines and clicks. They see what was last drawn,
// not what was last loaded, and several tests depend on that difference.
class HistoryPanelTest : public testing::HistoryScreenTest {
 protected:
  // The card holding the row titled `title`: the largest rounded fill around it.
  std::optional<toolkit::Rect> CardOf(std::string_view title) const {
    // When two rows share a title, the first one recorded is used.
    auto found = Texts(title);
    if (found.empty()) return std::nullopt;
    const toolkit::Point at = Middle(found.front().rect);
    std::optional<toolkit::Rect> card;
    for (const auto& item : ui_->Record().items) {
      const toolkit::Rect& r = item.rect;
      // Smaller rounded fills, such as a badge's, may lie in the same card, so the largest area
      // under the title's midpoint wins. A rounded fill behind the whole list would be mistaken
      // for the card.
      if (item.kind == toolkit::DrawnItem::Kind::kRoundedFill && r.x0 <= at.x && at.x <= r.x1 && r.y0 <= at.y &&
          at.y <= r.y1 && (!card || (r.x1 - r.x0) * (r.y1 - r.y0) > (card->x1 - card->x0) * (card->y1 - card->y0))) {
        card = r;
      }
    }
    return card;
  }
  // The texts drawn in the row's card, top to bottom and left to right.
  std::vector<toolkit::DrawnItem> InRow(std::string_view title) const {
    std::vector<toolkit::DrawnItem> inside;
    const auto card = CardOf(title);
    // An unknown title gives an empty result, the same as a row without buttons. Tests that expect
    // no buttons must first check that the row is there.
    if (!card) return inside;
    for (const auto& item : ui_->Record().items) {
      const toolkit::Point at = Middle(item.rect);
      // A text belongs to the row when its midpoint lies in the card. Deferred texts are skipped
      // even if they cover the card. Nothing is sorted here: the order is that of the record, and
      // the indexes used on LinesOf rest on it.
      if (item.kind == toolkit::DrawnItem::Kind::kText && !item.deferred && card->x0 <= at.x && at.x <= card->x1 &&
          card->y0 <= at.y && at.y <= card->y1) {
        inside.push_back(item);
      }
    }
    return inside;
  }
  std::vector<std::string> ButtonsOf(std::string_view title) const {
    std::vector<std::string> buttons;
    for (const auto& item : InRow(title)) {
      // The whole text must match, so "Reprint" and "Reprint (may duplicate)" stay distinct, and
      // the badge "cancelled" is not taken for the button "Cancel".
      if (std::ranges::find(kButtons, item.text) != kButtons.end()) buttons.push_back(item.text);
    }
    return buttons;
  }
  // The nth line of the row (0: badge, title and age).
  std::vector<std::string> LinesOf(std::string_view title) const {
    // Holds all texts of the row: 0 is the badge, 1 the title, 2 the age, 3 the detail line, then
    // the voided line if there is one, then the button captions.
    std::vector<std::string> lines;
    for (const auto& item : InRow(title)) lines.push_back(item.text);
    return lines;
  }
  // Clicks a button of the row titled `title`.
  void ClickIn(std::string_view title, std::string_view button) {
    for (const auto& item : InRow(title)) {
      if (item.text == button) {
        ui_->Click(Middle(item.rect));
        // The frame lets the panel handle the click. The task this starts stays held until the
        // test calls Settle, so a test can still read counters in between.
        Frame();
        return;
      }
    }
    // FAIL returns from this helper only; the calling test is marked failed but runs on.
    FAIL() << "no " << button << " in " << title;
  }
};

TEST_F(HistoryPanelTest, OpensOnTheActivityViewAndNamesItself) {
  Make();
  EXPECT_EQ(Panel().ID(), "job_history");
  EXPECT_EQ(Panel().Title(), "Job History");
  EXPECT_EQ(Panel().Icon(), "history");
  EXPECT_EQ(Panel().view(), "activity");
  EXPECT_TRUE(Shows("All print activity"));
  EXPECT_TRUE(Shows("Label history"));
  EXPECT_TRUE(Shows("Print activity"));
  // With a small h this is the heading of the labels view, not the panel title "Job History".
  EXPECT_FALSE(Shows("Job history"));
  // The label jobs load only when their view is first drawn.
  EXPECT_EQ(Panel().ListReads(), 0U);
  Click("Label history");
  Settle();
  EXPECT_EQ(Panel().view(), "labels");
  EXPECT_TRUE(Shows("Job history"));
  EXPECT_TRUE(Shows("Monitor, retry, reprint, or cancel local print work."));
  EXPECT_EQ(Panel().ListReads(), 1U);
}

TEST_F(HistoryPanelTest, WithoutJobsTheViewIsEmptyAndOffersNoCancelAll) {
  MakeLabels();
  EXPECT_TRUE(Shows("No print jobs"));
  EXPECT_TRUE(Shows("Queued, failed, and completed print jobs will appear here."));
  // The button depends on work still waiting, and an empty list has none.
  EXPECT_FALSE(Shows("Cancel all"));
}

// Each status's badge and buttons; the item type decides before the status.
TEST_F(HistoryPanelTest, BadgesAndButtonsFollowTheItemTypeAndStatus) {
  UseDriver(driver_);
  const Context ctx = Context::Background();
  struct Case {
    std::string title;
    // Brings the freshly queued job into the state under test; it runs before the panel is made.
    std::function<void(const std::string& id)> put;
    std::string badge;
    toolkit::Color color;
    std::vector<std::string> buttons;
    print::SubmitRequest extra{};
  };
  // The status is captured by value because the parameter is gone by the time the inner function
  // runs; a reference to it would dangle.
  auto to = [&](std::string status) { return [&, status](const std::string& id) { Move(id, status); }; };
  auto none = [](const std::string&) {};
  // A printed job reads "SUBMITTED". The states cancelled, unconfirmed and held show their status
  // in lower case on grey. The two shipping labels carry the same badges as other printed and
  // failed jobs but offer no buttons.
  const std::vector<Case> cases = {
      {"Pending", none, "PENDING", kBadgeGrey, {"Cancel"}},
      {"Rendering", to("rendering"), "RENDERING", kBadgeBlue, {"Cancel"}},
      {"Printing", to("printing"), "PRINTING", kBadgeBlue, {"Cancel"}},
      {"Retrying", to("retrying"), "RETRYING", kBadgeAmber, {"Retry Now", "Cancel"}},
      {"Printed", to("printed"), "SUBMITTED", kBadgeGreen, {"Reprint", "Void All"}},
      {"Part voided",
       [&](const std::string& id) {
         Move(id, "printed");
         // One of the three copies is voided: the job keeps its "SUBMITTED" badge but loses "Void
         // All".
         ASSERT_TRUE(spooler_->PartialVoidJob(ctx, id, 1, "Smudged"));
       },
       "SUBMITTED", kBadgeGreen, {"Reprint"}},
      {"Failed", to("failed"), "FAILED", kBadgeRed, {"Reprint"}},
      {"Voided",
       [&](const std::string& id) {
         Move(id, "printed");
         // Voiding is accepted only from the printed state, hence the move before it.
         ASSERT_TRUE(spooler_->VoidJob(ctx, id, "Wrong price"));
       },
       "VOIDED", kBadgeViolet, {"Reprint"}},
      {"Skipped", to("skipped"), "SKIPPED", kBadgeGrey, {"Reprint"}},
      {"Cancelled", [&](const std::string& id) { ASSERT_TRUE(activity_->Cancel(ctx, id)); }, "cancelled", kBadgeGrey,
       {"Reprint"}},
      {"Unconfirmed", to("unconfirmed"), "unconfirmed", kBadgeGrey, {"Reprint (may duplicate)"}},
      {"Held",
       [&](const std::string& id) {
         // Pausing P2 and then asking whether the job may be processed leaves it held. It has a
         // printer of its own so that the jobs on P1 are not affected by the pause.
         ASSERT_TRUE(activity_->Pause(ctx, "P2", true));
         EXPECT_FALSE(activity_->CanProcess(ctx, id, "label", "P2", clock_.Now(), false));
       },
       "held", kBadgeGrey, {}},
      {"Shipping", to("printed"), "SUBMITTED", kBadgeGreen, {}, {.ItemType = "shipping_label"}},
      {"Shipping failed", to("failed"), "FAILED", kBadgeRed, {}, {.ItemType = "shipping_label"}},
  };
  AddPrinter("P2", "Back", "label");
  for (const Case& c : cases) {
    // Three copies each, so that voiding one is a partial void.
    const std::string id = Queue(c.title, 3, c.title == "Held" ? "P2" : "P1", c.extra);
    c.put(id);
  }
  MakeLabels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::vector<std::string> lines = LinesOf(c.title);
    // Guards the button check below: for a missing row ButtonsOf is empty too, which would pass
    // for the cases that expect no buttons.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.badge);
    EXPECT_EQ(ButtonsOf(c.title), c.buttons);
  }
  // The badge colours, one per badge text drawn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badge);
    std::optional<toolkit::Color> fill;
    for (const auto& item : InRow(c.title)) {
      if (item.text != c.badge) continue;
      const toolkit::Point at = Middle(item.rect);
      for (const auto& drawn : ui_->Record().items) {
        if (drawn.kind == toolkit::DrawnItem::Kind::kRoundedFill && drawn.rect.x0 <= at.x && at.x <= drawn.rect.x1 &&
            drawn.rect.y0 <= at.y && at.y <= drawn.rect.y1) {
          // The last match is kept, not the largest as in CardOf: the card is drawn before the
          // badge that lies on it, so the later fill is the badge's.
          fill = drawn.color;
        }
      }
    }
    ASSERT_TRUE(fill);
    EXPECT_EQ(*fill, c.color);
  }
  // Work still waits on this till: "Cancel all" is offered.
  EXPECT_TRUE(Shows("Cancel all"));
}

TEST_F(HistoryPanelTest, TheDetailAndVoidedLinesShowOnlyTheirSetParts) {
  UseDriver(driver_);
  const Context ctx = Context::Background();
  const std::string plain = Queue("Plain");
  const std::string full = Queue("Full", 2, "P1",
                                 {.Payload = {.BatchNumber = "B-7"},
                                  .LabelSpec = {.Layout = "sidebyside"},
                                  .BatchID = "batch-7",
                                  .PrintDate = "2027-03-05"});
  // One counted attempt gives the "Attempt 1/20" expected below.
  ASSERT_TRUE(jobs_->IncrementAttempts(ctx, full, std::nullopt));
  Move(full, "retrying");
  // A batch number without a batch ID is not shown.
  const std::string unbatched = Queue("Unbatched", 1, "P1", {.Payload = {.BatchNumber = "B-9"}});
  Move(unbatched, "failed");
  const std::string part = Queue("Part", 3);
  Move(part, "printed");
  ASSERT_TRUE(spooler_->PartialVoidJob(ctx, part, 1, "Smudged"));
  const std::string every = Queue("Every", 3);
  Move(every, "printed");
  // An empty reason leaves out the dash and the text after it, unlike "Smudged" above.
  ASSERT_TRUE(spooler_->VoidJob(ctx, every, ""));
  const std::string single = Queue("Single");
  Move(single, "printed");
  ASSERT_TRUE(spooler_->VoidJob(ctx, single, ""));
  MakeLabels();

  struct Case {
    std::string title;
    std::vector<std::string> lines;  // after the badge, title and age
  };
  // A job without a layout reads "Column". The attempt count appears on the retrying and the
  // failed job, even at 0/20, but not on pending, printed or voided ones. The voided line says
  // "copy" for one and "copies" for three.
  const Case cases[] = {
      {"Plain", {"Printer: P1  |  Column", "Cancel"}},
      {"Full", {"Printer: P1  |  Side-by-Side  |  Batch: B-7  |  Date: 2027-03-05  |  Attempt 1/20", "Retry Now", "Cancel"}},
      {"Unbatched", {"Printer: P1  |  Column  |  Attempt 0/20", "Reprint"}},
      {"Part", {"Printer: P1  |  Column", "Voided: 1 of 3 copies \u2014 Smudged", "Reprint"}},
      {"Every", {"Printer: P1  |  Column", "Voided: all 3 copies", "Reprint"}},
      {"Single", {"Printer: P1  |  Column", "Voided: all 1 copy", "Reprint"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> lines = LinesOf(c.title);
    // Without three entries the erase below would run past the end of the vector.
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[1], c.title);
    lines.erase(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(lines, c.lines);
  }
  EXPECT_EQ(LinesOf("Plain")[2], "just now");
}

TEST_F(HistoryPanelTest, TheAgeFollowsTheWallClock) {
  UseDriver(driver_);
  // The stored creation time is the base, so each step is an exact age of the row.
  const auto created = Job(Queue("Honey")).CreatedAt;
  MakeLabels();
  struct Step {
    std::chrono::seconds elapsed;
    std::string age;
  };
  // Ages are cut down to whole units: 59 min 59 s is 3599 s, which gives 59 minutes, and 49 h
  // holds two full days. Below one minute the text is "just now".
  const Step steps[] = {{59s, "just now"}, {61s, "1 min ago"}, {59min + 59s, "59 min ago"},
                        {23h + 59min, "23 hr ago"}, {49h, "2 days ago"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.age);
    // Each step is set from the creation time, not added to the last. A frame alone follows,
    // without a reload, because the age texts are remade while drawing.
    clock_.Set(created + step.elapsed);
    Frame();
    EXPECT_EQ(LinesOf("Honey")[2], step.age);
  }
}

TEST_F(HistoryPanelTest, TheFilterAsksTheRepositoryForItsStatus) {
  UseDriver(driver_);
  // The "P-" prefix keeps the titles apart from filter items such as "Failed" and "Pending".
  const std::map<std::string, std::string> statuses = {
      {"P-printed", "printed"}, {"P-retrying", "retrying"}, {"P-failed", "failed"}, {"P-pending", "pending"}};
  for (const auto& [title, status] : statuses) {
    const std::string id = Queue(title);
    // Queue already leaves a job pending, so that one needs no move.
    if (status != "pending") Move(id, status);
  }
  const std::string voided = Queue("P-voided");
  Move(voided, "printed");
  ASSERT_TRUE(spooler_->VoidJob(Context::Background(), voided, "x"));
  MakeLabels();
  struct Case {
    std::string item;
    std::vector<std::string> shown;
  };
  // "Submitted" is the filter's word for the status printed. "All" comes last and must bring back
  // all five jobs after the narrower lists.
  const Case cases[] = {{"Submitted", {"P-printed"}}, {"Retrying", {"P-retrying"}}, {"Failed", {"P-failed"}},
                        {"Pending", {"P-pending"}},   {"Voided", {"P-voided"}},
                        {"All", {"P-printed", "P-retrying", "P-failed", "P-pending", "P-voided"}}};
  std::string current = "All";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Choose(current, c.item);
    // Choose takes the item selected so far as well as the new one, so this has to follow every
    // step.
    current = c.item;
    Settle();
    std::vector<std::string> shown;
    for (const std::string title : {"P-printed", "P-retrying", "P-failed", "P-pending", "P-voided"}) {
      if (Shows(title)) shown.push_back(title);
    }
    std::vector<std::string> wanted = c.shown;
    // Both sides are sorted because only which rows appear matters here, not their order.
    std::ranges::sort(shown);
    std::ranges::sort(wanted);
    EXPECT_EQ(shown, wanted);
  }
}

TEST_F(HistoryPanelTest, AReprintQueuesOneCopyUnderANewKey) {
  UseDriver(driver_);
  // Five copies, a batch and an item type are set so that the checks below can show that a reprint
  // takes over none of them, while printer and price are kept.
  const std::string original =
      Queue("Honey", 5, "P1", {.Payload = {.Price = "5.00"}, .BatchID = "batch-1", .ItemType = "product"});
  Move(original, "printed");
  MakeLabels();
  // The clock moves only when the test moves it, so this is also the time the panel puts into the
  // reprint's key.
  const auto clicked = clock_.Now();
  ClickIn("Honey", "Reprint");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Reprint queued");
  EXPECT_FALSE(Panel().statusErr());
  ASSERT_EQ(Count("Honey"), 2U);

  auto all = jobs_->ListRecent(Context::Background(), 10, {});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2U);
  // The list is newest first, so the reprint comes before its original.
  const print::PrintJob& reprint = all->front();
  EXPECT_NE(reprint.ID, original);
  EXPECT_EQ(reprint.Copies, 1);
  EXPECT_EQ(reprint.PrinterID, "P1");
  EXPECT_EQ(reprint.Payload.Price, "5.00");
  EXPECT_FALSE(reprint.BatchID);
  EXPECT_FALSE(reprint.ItemType);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(clicked.time_since_epoch()).count();
  EXPECT_EQ(reprint.IdempotencyKey, fmt::format("reprint-{}-{}", original, nanos));
  // The ledger links it to the job reprinted.
  EXPECT_NE(Ledger(reprint.ID).attribution.find(original), std::string::npos) << Ledger(reprint.ID).attribution;

  // A second reprint a moment later is a new job again.
  clock_.Advance(1ms);
  Click("Reprint");
  Settle();
  EXPECT_EQ(Count("Honey"), 3U);
}

TEST_F(HistoryPanelTest, VoidAllVoidsEveryCopyAndAFailedVoidIsWordedByTheQueue) {
  UseDriver(driver_);
  const std::string id = Queue("Honey", 3);
  Move(id, "printed");
  MakeLabels();
  ClickIn("Honey", "Void All");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Job voided");
  EXPECT_FALSE(Panel().statusErr());
  EXPECT_EQ(LinesOf("Honey")[0], "VOIDED");
  // Index 4 is the voided line, after badge, title, age and detail line.
  EXPECT_EQ(LinesOf("Honey")[4], "Voided: all 3 copies \u2014 Voided by user");

  // Voided elsewhere after the frame that drew the button.
  const std::string other = Queue("Jam", 2);
  Move(other, "printed");
  Panel().Refresh();
  Settle();
  ASSERT_TRUE(spooler_->VoidJob(Context::Background(), other, "elsewhere"));
  // This loads the new state but draws no frame, so the record still shows "Void All" on the row
  // and the click below can reach it.
  Tasks().RunAll();  // the reload its event asked for
  ClickIn("Jam", "Void All");
  // Read after the click but before Settle runs the action, so that any reload the action causes
  // would show in the comparison.
  const std::uint64_t reads = Panel().ListReads();
  Settle();
  EXPECT_EQ(Panel().statusMsg(), fmt::format("Void failed: job \"{}\" not found or not in printed state", other));
  EXPECT_TRUE(Panel().statusErr());
  EXPECT_EQ(Panel().ListReads(), reads) << "no reload after a failed action";
}

TEST_F(HistoryPanelTest, CancelAndCancelAllGoThroughTheLedger) {
  UseDriver(driver_);
  const std::string one = Queue("One");
  Queue("Two");
  const std::string three = Queue("Three");
  Move(three, "retrying");
  const std::string done = Queue("Done");
  Move(done, "printed");
  MakeLabels();
  ClickIn("One", "Cancel");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Job cancelled");
  EXPECT_EQ(Job(one).Status, "cancelled");
  EXPECT_EQ(LinesOf("One")[0], "cancelled");

  Click("Cancel all");
  Settle();
  // "Two" is pending and "Three" is retrying. "One" is already cancelled and "Done" is printed, so
  // neither is counted.
  EXPECT_EQ(Panel().statusMsg(), "2 job(s) cancelled");
  EXPECT_FALSE(Panel().statusErr());
  EXPECT_EQ(Job(three).Status, "cancelled");
  EXPECT_EQ(Job(done).Status, "printed");
  EXPECT_FALSE(Shows("Cancel all")) << "nothing waits any more";

  // Cancelling a job already cancelled is the ledger's refusal.
  ClickIn("One", "Reprint");
  Settle();
  // A limit of one returns the newest job, which is the reprint just queued.
  auto waiting = jobs_->ListRecent(Context::Background(), 1, {});
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(activity_->Cancel(Context::Background(), waiting->front().ID));
  // Two rows are now titled "One" and the helper takes the upper one, the reprint. No frame was
  // drawn since the cancel above, so its "Cancel" button is still there to click.
  ClickIn("One", "Cancel");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Cancel failed: job is already cancelled");
  EXPECT_TRUE(Panel().statusErr());
}

TEST_F(HistoryPanelTest, RetryNowShowsTheLedgersRefusalAndReloadsAnyway) {
  UseDriver(driver_);
  const std::string id = Queue("Honey");
  Move(id, "retrying");
  MakeLabels();
  ClickIn("Honey", "Retry Now");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Retry scheduled");
  EXPECT_FALSE(Panel().statusErr());

  // The job moved on before the click was handled.
  Move(id, "failed");
  ClickIn("Honey", "Retry Now");
  const std::uint64_t reads = Panel().ListReads();
  Settle();
  // The ledger's words stand alone here, without a prefix like the "Cancel failed: " and "Void
  // failed: " of the other actions.
  EXPECT_EQ(Panel().statusMsg(), "only waiting retries can be expedited");
  EXPECT_TRUE(Panel().statusErr());
  // Unlike a failed void, a refused retry reloads once, which is how the row comes to show its
  // real status.
  EXPECT_EQ(Panel().ListReads(), reads + 1);
  EXPECT_EQ(LinesOf("Honey")[0], "FAILED");
  // Refresh empties the status line.
  Panel().Refresh();
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "");
}

// A reload between the frame and the click leaves the click on the job drawn.
TEST_F(HistoryPanelTest, AClickActsOnTheJobDrawnWhateverWasLoadedSince) {
  UseDriver(driver_);
  const std::string first = Queue("First");
  Move(first, "printed");
  MakeLabels();
  // The position is taken before the newer job arrives. There is only one such button, so it can
  // only be that of "First".
  const auto reprint = Texts("Reprint");
  ASSERT_EQ(reprint.size(), 1U);
  // A newer job takes the first row before the click is handled.
  Queue("Newer");
  // The reload puts "Newer" at index 0 while the frame still shows "First" there. A click resolved
  // against the newly loaded list would act on the wrong job.
  Tasks().RunAll();
  ui_->Click(Middle(reprint.front().rect));
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Reprint queued");
  auto all = jobs_->ListRecent(Context::Background(), 10, {});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3U);
  EXPECT_EQ(all->front().Payload.ProductName, "First");
  // Finding the prefix at position 0 is a starts-with test; the time at the end of the key is left
  // open.
  EXPECT_EQ(all->front().IdempotencyKey.rfind("reprint-" + first + "-", 0), 0U) << all->front().IdempotencyKey;
}

TEST_F(HistoryPanelTest, ARowExpandsToShowItsErrorAndCollapsesAgain) {
  UseDriver(driver_);
  const std::string failed = Queue("Broken");
  Move(failed, "failed", "lp failed: no such queue");
  Queue("Fine");
  MakeLabels();
  EXPECT_FALSE(Shows("Error: lp failed: no such queue"));
  Click("Broken");
  Frame();
  // "Fine" was queued later and takes row 0, so "Broken" is row 1.
  EXPECT_EQ(Panel().expandedIdx(), 1);
  EXPECT_TRUE(Shows("Error: lp failed: no such queue"));
  // A row without an error expands to nothing more.
  Click("Fine");
  Frame();
  // One index is held for the whole list, so expanding "Fine" also collapses "Broken".
  EXPECT_EQ(Panel().expandedIdx(), 0);
  EXPECT_FALSE(Shows("Error: lp failed: no such queue"));
  Click("Fine");
  Frame();
  EXPECT_EQ(Panel().expandedIdx(), -1);
  // A button inside the row does not toggle it.
  Click("Broken");
  Frame();
  ClickIn("Broken", "Reprint");
  // Only a frame, not Settle: the index is read before the reprint's new row can shift the list.
  Frame();
  EXPECT_EQ(Panel().expandedIdx(), 1);
}

// The five label-job topics reload the list, coalesced: one read runs, one waits.
TEST_F(HistoryPanelTest, JobEventsReloadTheListCoalesced) {
  UseDriver(driver_);
  MakeLabels();
  const std::uint64_t before = Panel().ListReads();
  for (const auto* topic : {&print::kPrintJobSubmitted, &print::kPrintJobPrinted, &print::kPrintJobFailed,
                            &print::kPrintJobRetrying, &print::kPrintJobVoided}) {
    ASSERT_TRUE(events::Publish(bus_, Context::Background(), *topic, print::PrintJobEvent{.JobID = "x"}));
  }
  // Five events leave a single held task: the first asks for a read, and the other four merge into
  // one that follows it.
  EXPECT_EQ(Tasks().Held(), 1U);
  Tasks().RunAll();
  // One read for the first event and one for the other four together make two, not five.
  EXPECT_EQ(Panel().ListReads(), before + 2);

  // Another topic does nothing; after Cleanup none does.
  ASSERT_TRUE(events::Publish(bus_, Context::Background(), print::kPrintJobRendering, print::PrintJobEvent{}));
  Panel().Cleanup();
  ASSERT_TRUE(events::Publish(bus_, Context::Background(), print::kPrintJobPrinted, print::PrintJobEvent{}));
  // No task was run since the two publishes, so this one check covers both the unsubscribed topic
  // and the panel after Cleanup.
  EXPECT_EQ(Tasks().Held(), 0U);
}

TEST_F(HistoryPanelTest, AFailedReloadIsLoggedAndKeepsTheList) {
  UseDriver(driver_);
  Queue("Honey");
  MakeLabels();
  ASSERT_TRUE(Shows("Honey"));
  // With the table renamed, the next list read fails in the database.
  Exec("ALTER TABLE print_jobs RENAME TO print_jobs_away");
  Panel().Refresh();
  Settle();
  EXPECT_TRUE(log_.Has("failed to list jobs"));
  EXPECT_TRUE(Shows("Honey"));
  // A failed reload goes to the log only; the status line stays empty.
  EXPECT_EQ(Panel().statusMsg(), "");
  // Puts the name back so that whatever uses the database after the test body finds its table.
  Exec("ALTER TABLE print_jobs_away RENAME TO print_jobs");
}

}  // namespace
}  // namespace qb::print_panels
