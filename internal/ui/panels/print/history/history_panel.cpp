/*
 * Draws the job history list with a badge, age and buttons per job, and a switch between it and
 * the activity view. Each frame first takes what HistoryWork has staged, then draws the chosen
 * view; bus events, the Refresh button and filter changes ask HistoryWork to reload. Row state
 * lies in vectors indexed by row position: texts, ages and five sets of buttons, which must cover
 * jobs_ before a row is drawn. Clicks are matched to rows_, the jobs as last drawn, because jobs_
 * may already have been replaced in the same frame.
 */
#include "internal/ui/panels/print/history/history_panel.h"

#include <boost/container/static_vector.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "internal/modules/print/jobs/topics.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/history/history_work.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/common/time_ago.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

namespace {

constexpr toolkit::Color kGrey = toolkit::Rgb(0x9CA3AF);
constexpr toolkit::Color kBlue = toolkit::Rgb(0x3B82F6);
constexpr toolkit::Color kAmber = toolkit::Rgb(0xF59E0B);
constexpr toolkit::Color kViolet = toolkit::Rgb(0x8B5CF6);

// The filter's items and the status each asks of the repository.
struct FilterItem {
  std::string_view item;
  std::optional<std::string_view> status;
};
// The position here is the dropdown's index, so the order matters. "Submitted" asks for the status
// "printed", the same wording the badge uses.
constexpr std::array<FilterItem, 6> kFilters{{{"All", std::nullopt},
                                               {"Submitted", "printed"},
                                               {"Retrying", "retrying"},
                                               {"Failed", "failed"},
                                               {"Pending", "pending"},
                                               {"Voided", "voided"}}};

struct Badge {
  std::string text;
  toolkit::Color color;
};

// A status without an entry, such as "cancelled" or "unconfirmed", is shown as it is stored, in
// grey.
Badge badgeOf(const std::string& status) {
  struct Known {
    std::string_view status, text;
    toolkit::Color color;
  };
  static constexpr Known kKnown[] = {
      {"pending", "PENDING", kGrey},         {"rendering", "RENDERING", kBlue}, {"printing", "PRINTING", kBlue},
      {"printed", "SUBMITTED", kSuccessGreen}, {"retrying", "RETRYING", kAmber}, {"failed", "FAILED", kFailureRed},
      {"voided", "VOIDED", kViolet},         {"skipped", "SKIPPED", kGrey}};
  for (const Known& known : kKnown) {
    if (known.status == status) return {std::string(known.text), known.color};
  }
  return {status, kGrey};
}

// The same four statuses for which actionsOf() offers Cancel; one such job in the list is enough
// to show "Cancel all".
bool active(const print::PrintJob& job) {
  static constexpr std::string_view kActive[] = {"pending", "rendering", "printing", "retrying"};
  return std::ranges::find(kActive, job.Status) != std::end(kActive);
}

// Each action has its own vector of clickables; clickableOf() in layoutJobActions makes the match.
enum class JobAction : std::uint8_t { kRetryNow, kCancel, kReprint, kVoidAll };
enum class ButtonLook : std::uint8_t { kPlain, kSecondary, kDanger };

struct ActionButton {
  JobAction action;
  std::string_view text;
  ButtonLook look;
};

// A row's buttons, decided by item type first and then by status.
std::vector<ActionButton> actionsOf(const print::PrintJob& job) {
  // A shipping label gets no buttons, whatever its status.
  if (job.ItemType.value_or("") == "shipping_label") return {};
  const std::string& s = job.Status;
  // Every return below gives at most two buttons, and layoutJobActions draws no more than two; a
  // third would need a change there as well.
  const ActionButton cancel{JobAction::kCancel, "Cancel", ButtonLook::kDanger};
  const ActionButton reprint{JobAction::kReprint, "Reprint", ButtonLook::kPlain};
  if (s == "pending" || s == "rendering" || s == "printing") return {cancel};
  if (s == "retrying") return {{JobAction::kRetryNow, "Retry Now", ButtonLook::kSecondary}, cancel};
  if (s == "printed") {
    // Once any copy has been voided, "Void All" is no longer offered: a job with 1 of 5 copies
    // voided has only Reprint.
    if (job.VoidedCopies != 0) return {reprint};
    return {reprint, {JobAction::kVoidAll, "Void All", ButtonLook::kDanger}};
  }
  if (s == "failed" || s == "voided" || s == "skipped" || s == "cancelled") return {reprint};
  if (s == "unconfirmed") return {{JobAction::kReprint, "Reprint (may duplicate)", ButtonLook::kPlain}};
  // An unknown status gets no buttons, and the row then has no button line at all.
  return {};
}

// Treats a missing text and an empty one alike, so neither leaves a bare label in a line.
bool setText(const std::optional<std::string>& text) { return text && !text->empty(); }

// "Printer: P1  |  Column  |  Batch: B7  |  Date: 2027-03-05  |  Attempt 2/20".
std::string detailLine(const print::PrintJob& job) {
  // Any layout other than "sidebyside" is shown as "Column".
  std::string line = fmt::format("Printer: {}  |  {}", job.PrinterID,
                                 job.LabelSpec.Layout == "sidebyside" ? "Side-by-Side" : "Column");
  // The batch ID decides whether this part appears; the number shown comes from the payload.
  if (setText(job.BatchID)) line += fmt::format("  |  Batch: {}", job.Payload.BatchNumber);
  if (setText(job.PrintDate)) line += fmt::format("  |  Date: {}", *job.PrintDate);
  // Attempts are shown only where they explain the status; a printed job that took three tries
  // doesn't mention them.
  if (job.Status == "retrying" || job.Status == "failed") {
    line += fmt::format("  |  Attempt {}/{}", job.Attempts, job.MaxRetries);
  }
  return line;
}

// Used only when at least one copy is voided. A voided job of 5 copies gives "Voided: all 5
// copies"; 2 voided of 5 under another status gives "Voided: 2 of 5 copies". A reason follows
// after a dash.
std::string voidedLine(const print::PrintJob& job) {
  std::string line = job.Status == "voided" ? "Voided: all " + CopiesText(job.Copies)
                                            : fmt::format("Voided: {} of {} copies", job.VoidedCopies, job.Copies);
  if (setText(job.VoidReason)) line += " \u2014 " + *job.VoidReason;
  return line;
}

// A column of a row's lines, two to five, each at its own height.
toolkit::Dimensions lineColumn(toolkit::Context& c, std::span<const toolkit::Widget> l) {
  using toolkit::Rigid;
  // The children are passed as a braced list, whose length is fixed when compiled, so each count
  // is spelled out. The default reads five entries, so fewer than two or more than five would
  // index wrongly; layoutJobRow keeps to that range.
  switch (l.size()) {
    case 2:
      return kColumn.Layout(c, {Rigid(l[0]), Rigid(l[1])});
    case 3:
      return kColumn.Layout(c, {Rigid(l[0]), Rigid(l[1]), Rigid(l[2])});
    case 4:
      return kColumn.Layout(c, {Rigid(l[0]), Rigid(l[1]), Rigid(l[2]), Rigid(l[3])});
    default:
      return kColumn.Layout(c, {Rigid(l[0]), Rigid(l[1]), Rigid(l[2]), Rigid(l[3]), Rigid(l[4])});
  }
}

}  // namespace

// The texts and buttons of one row, worked out once when a new list arrives, so that drawing a
// frame formats none of them again. The age is kept apart, as it changes while the list doesn't.
struct HistoryPanel::RowText {
  Badge badge;
  std::string title;
  std::string detail;
  std::string voided;  // empty: no copy voided
  std::string error;   // empty: no last error
  std::vector<ActionButton> actions;

  explicit RowText(const print::PrintJob& job)
      : badge(badgeOf(job.Status)),
        title(job.Payload.ProductName.empty() ? "(untitled)" : job.Payload.ProductName),
        detail(detailLine(job)),
        voided(job.VoidedCopies == 0 ? "" : voidedLine(job)),
        error(setText(job.LastError) ? "Error: " + *job.LastError : ""),
        actions(actionsOf(job)) {}
};

// Opens on the activity view and reads nothing yet. The spooler, window, tasks and clock are
// dereferenced and must not be null; the bus may be.
HistoryPanel::HistoryPanel(HistoryParts parts)
    : work_(std::make_shared<HistoryWork>(parts.jobRepo, *parts.spooler, *parts.window, *parts.tasks, parts.logger)),
      window_(*parts.window),
      tasks_(*parts.tasks),
      clock_(*parts.clock),
      logger_(std::move(parts.logger)) {
  view_.Options = {{std::string(kActivityView), "All print activity"}, {std::string(kLabelsView), "Label history"}};
  view_.Value = kActivityView;
  view_.IconDp = 26;
  view_.LabelSp = 14;
  list_.SetAxis(toolkit::Axis::kVertical);
  filterDD_.Label = "Filter";
  // Filled in the order of kFilters, so the selected index can be used to look up the status.
  for (const FilterItem& filter : kFilters) filterDD_.Items.emplace_back(filter.item);
  filterDD_.Selected = 0;
  // Without a bus there is nothing to subscribe to, and the list reloads only when asked to on the
  // screen or through Refresh().
  if (parts.bus == nullptr) return;
  for (const auto* topic : {&print::kPrintJobSubmitted, &print::kPrintJobPrinted, &print::kPrintJobFailed,
                            &print::kPrintJobRetrying, &print::kPrintJobVoided}) {
    unsubscribers_.push_back(parts.bus->Subscribe(
        topic->Key(), [work = std::weak_ptr(work_)](const qb::Context&, const events::Event&) {
          // The read asks for the frame that shows it.
          if (auto w = work.lock()) w->Reload();
          return Ok();
        }));
  }
}

// Ends the subscriptions even if nobody called Cleanup() before.
HistoryPanel::~HistoryPanel() { Cleanup(); }

// Empties the list before going through it, so a second call, as from the destructor, finds
// nothing left to unsubscribe.
void HistoryPanel::Cleanup() {
  for (auto& unsubscribe : std::exchange(unsubscribers_, {})) {
    if (unsubscribe) unsubscribe();
  }
}

// Builds a new activity panel, so the old one's page and printer choice are lost, and switches to
// it. The pointer must not be null, as the new panel dereferences it. As long as activity_ is
// null, Retry Now, Cancel and Cancel all do nothing.
void HistoryPanel::SetActivity(print::Activity* activity) {
  activity_ = activity;
  activityPanel_ = NewActivityPanel({.activity = activity, .window = &window_, .tasks = &tasks_, .logger = logger_});
  view_.Value = kActivityView;
}

std::uint64_t HistoryPanel::ListReads() const { return work_->ListReads(); }

// Clears the status line at once, while the rows stay as they are until the new list is taken in a
// later frame.
void HistoryPanel::Refresh() {
  work_->Reload();
  statusMsg_.clear();
  statusErr_ = false;
}

// The list and the status are staged independently; whichever is absent leaves what is shown
// unchanged.
void HistoryPanel::apply(HistoryStaged staged) {
  if (staged.jobs) {
    jobs_ = std::move(*staged.jobs);
    rowTexts_.clear();
    for (const print::PrintJob& job : jobs_) rowTexts_.emplace_back(job);
    // Forces new ages even within the same second. Otherwise ages_ would keep the old list's
    // length, and a longer list would be indexed past its end.
    agesAt_.reset();
    // rows_ isn't updated here, since this frame's clicks still belong to the rows drawn before;
    // layoutLabels records the new ones after handling them.
    rowsStale_ = true;
  }
  if (staged.status) {
    statusMsg_ = std::move(staged.status->text);
    statusErr_ = staged.status->failure;
  }
}

// Works the ages out at most once per second of the clock: frames at 10.1 s and 10.9 s share one
// set, and the one at 11.0 s makes the next.
void HistoryPanel::updateAges(std::chrono::system_clock::time_point now) {
  const auto second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
  if (agesAt_ == second) return;
  agesAt_ = second;
  ages_.clear();
  for (const print::PrintJob& job : jobs_) ages_.push_back(TimeAgo(job.CreatedAt, now));
}

toolkit::Dimensions HistoryPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Done whichever view is chosen, so the label list is up to date when the user switches to it.
  apply(work_->Take());
  return kColumn.Layout(ctx, {toolkit::Rigid([&](toolkit::Context& c) { return view_.Layout(c, theme); }),
                              toolkit::Flexed(1, [&](toolkit::Context& c) {
                                if (view_.Value == kLabelsView) return layoutLabels(c, theme);
                                if (activityPanel_) return activityPanel_->Layout(c, theme);
                                return toolkit::Dimensions{};
                              })});
}

// Goes by the length of rows_, not jobs_, which may have changed since the rows were drawn. The
// button vectors are grown before rows_ is recorded and never shrunk, so they cover each index
// here. One row is open at a time: clicking it again sets -1, clicking another moves the opening
// there.
void HistoryPanel::handleClicks(const toolkit::Context& ctx) {
  for (int i = 0; i < rows_.Len(); ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    while (expandBtns_[at].Clicked(ctx)) expandedIdx_ = expandedIdx_ == i ? -1 : i;
    // A copy of the job drawn, taken only for a click.
    auto job = [&] { return *rows_.At(i); };
    while (retryBtns_[at].Clicked(ctx)) {
      // Without an activity the click is still used up, so it can't take effect later.
      if (activity_) work_->RetryNow(*activity_, job());
    }
    while (cancelBtns_[at].Clicked(ctx)) {
      if (activity_) work_->Cancel(*activity_, job());
    }
    while (reprintBtns_[at].Clicked(ctx)) {
      // The time makes the key differ between reprints of one job asked for at different moments:
      // job J7 at 5 ns gives "reprint-J7-5".
      const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.Now().time_since_epoch());
      print::PrintJob drawn = job();
      // Built before the job is moved into the call, as it reads the job's ID.
      std::string key = fmt::format("reprint-{}-{}", drawn.ID, nanos.count());
      work_->Reprint(std::move(drawn), std::move(key));
    }
    while (voidBtns_[at].Clicked(ctx)) work_->VoidAll(job());
  }
}

// Clicks come first, against the rows of the last frame. Only then are the buttons grown, the new
// rows recorded and the ages renewed, all of which the drawing at the end depends on.
toolkit::Dimensions HistoryPanel::layoutLabels(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The first read waits until this view is first shown, so a user who stays on the activity view
  // doesn't cause it here.
  if (!loaded_) {
    work_->Reload();
    loaded_ = true;
  }
  handleClicks(ctx);
  if (filterDD_.Changed()) {
    const int at = filterDD_.Selected;
    std::optional<std::string> status;
    // A selection outside the list leaves the status unset, which reads all jobs, as "All" does.
    if (at >= 0 && static_cast<std::size_t>(at) < kFilters.size()) {
      if (auto wanted = kFilters[static_cast<std::size_t>(at)].status) status = std::string(*wanted);
    }
    // Set before the reload, so that the read it starts already uses the new filter.
    work_->SetFilter(std::move(status));
    work_->Reload();
  }
  // Grows only. After a list of 50 jobs is replaced by one of 10, the 40 spare entries stay and
  // are simply not drawn.
  for (auto* buttons : {&retryBtns_, &cancelBtns_, &reprintBtns_, &expandBtns_, &voidBtns_}) {
    if (buttons->size() < jobs_.size()) buttons->resize(jobs_.size());
  }
  // The rows drawn stay those of jobs_ until it is replaced.
  if (std::exchange(rowsStale_, false)) rows_.Record(jobs_);
  updateAges(clock_.Now());
  while (refreshBtn_.Clicked(ctx)) work_->Reload();
  while (cancelAllBtn_.Clicked(ctx)) {
    if (activity_) work_->CancelAll(*activity_);
  }
  const bool activeJobs = std::ranges::any_of(jobs_, active);
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "PRINT",
       .Title = "Job history",
       .Subtitle = "Monitor, retry, reprint, or cancel local print work.",
       .Action = [&](toolkit::Context& c) { return layoutHeaderActions(c, theme, activeJobs); }},
      [&](toolkit::Context& c) { return layoutBody(c, theme); });
}

toolkit::Dimensions HistoryPanel::layoutHeaderActions(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                      bool activeJobs) {
  auto refresh = [&](toolkit::Context& b) { return components::GhostButton(b, theme, refreshBtn_, "Refresh"); };
  // Without an active job both the button and its gap are left out, and the filter moves next to
  // Refresh.
  auto cancelAll = [&](toolkit::Context& b) {
    if (!activeJobs) return toolkit::Dimensions{};
    return SpacedRight(8, [&](toolkit::Context& s) {
      return components::DangerButton(s, theme, cancelAllBtn_, "Cancel all");
    })(b);
  };
  auto filter = [&](toolkit::Context& d) {
    return FixedWidth(d, 150, [&](toolkit::Context& w) { return filterDD_.Layout(w, theme); });
  };
  return kMiddleRow.Layout(ctx, {toolkit::Rigid(SpacedRight(8, refresh)), toolkit::Rigid(cancelAll), toolkit::Rigid(filter)});
}

// The status banner takes its own height, or none when there is no status, and the list gets the
// rest.
toolkit::Dimensions HistoryPanel::layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto status = [&](toolkit::Context& c) {
    if (statusMsg_.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& in) {
      return components::StatusBanner(in, theme, statusErr_ ? components::ToneDanger : components::ToneSuccess,
                                      {.Title = statusMsg_, .Message = "", .Trailing = std::nullopt});
    });
  };
  auto jobs = [&](toolkit::Context& c) {
    if (jobs_.empty()) {
      return components::EmptyState(c, theme, "No print jobs",
                                    "Queued, failed, and completed print jobs will appear here.", std::nullopt);
    }
    return list_.Layout(c, theme, static_cast<int>(jobs_.size()), [&](toolkit::Context& in, int i) {
      return toolkit::Inset{.bottom = 6}.Layout(in, [&](toolkit::Context& r) { return layoutJobRow(r, theme, i); });
    });
  };
  return kColumn.Layout(ctx, {toolkit::Rigid(status), toolkit::Flexed(1, jobs)});
}

// Reads the row's texts, age and buttons by the same index, so all of them must already match
// jobs_.
toolkit::Dimensions HistoryPanel::layoutJobRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  const std::size_t at = static_cast<std::size_t>(index);
  const RowText& text = rowTexts_[at];
  const toolkit::Color secondary = components::TextSec(theme);
  auto titleRow = [&](toolkit::Context& c) {
    return kMiddleRow.Layout(
        c, {toolkit::Rigid(SpacedRight(8, [&](toolkit::Context& b) {
              return components::StatusBadge(b, theme, text.badge.text, text.badge.color);
            })),
            toolkit::Flexed(1, [&](toolkit::Context& t) { return BodyText(t, theme, text.title, 16, theme.palette.fg); }),
            toolkit::Rigid([&](toolkit::Context& t) { return BodyText(t, theme, ages_[at], 12, secondary); })});
  };
  // Each 4 dp below the line before.
  auto detailText = [&](toolkit::Context& t) { return BodyText(t, theme, text.detail, 12, secondary); };
  auto voidedText = [&](toolkit::Context& t) { return BodyText(t, theme, text.voided, 12, kAmber); };
  auto errorText = [&](toolkit::Context& t) { return BodyText(t, theme, text.error, 12, kFailureRed); };
  auto detail = SpacedAbove(4, detailText);
  auto voided = SpacedAbove(4, voidedText);
  auto error = SpacedAbove(4, errorText);
  auto actions = [&](toolkit::Context& c) { return layoutJobActions(c, theme, index); };
  // Only the lines the row has: an empty one would still cost its share of
  // the frame's operations.
  boost::container::static_vector<toolkit::Widget, 5> lines{titleRow, detail};
  // Up to three more lines join the two every row has, which makes five, the capacity of the
  // vector and the most lineColumn takes.
  if (!text.voided.empty()) lines.push_back(voided);
  // The error appears only in the opened row, so opening a row without an error adds nothing.
  if (index == expandedIdx_ && !text.error.empty()) lines.push_back(error);
  if (!text.actions.empty()) lines.push_back(actions);
  return components::Card(ctx, theme, [&](toolkit::Context& card) {
    // The lines lie inside the expand control, so the row is opened and closed by clicking its
    // content.
    return expandBtns_[at].Layout(card, [&](toolkit::Context& c) { return lineColumn(c, {lines.data(), lines.size()}); });
  });
}

// Called only for a row with at least one button, since button(0) is drawn without a check.
toolkit::Dimensions HistoryPanel::layoutJobActions(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  const std::size_t at = static_cast<std::size_t>(index);
  const std::vector<ActionButton>& buttons = rowTexts_[at].actions;
  auto clickableOf = [&](JobAction action) -> toolkit::Clickable& {
    switch (action) {
      case JobAction::kRetryNow:
        return retryBtns_[at];
      case JobAction::kCancel:
        return cancelBtns_[at];
      case JobAction::kReprint:
        return reprintBtns_[at];
      case JobAction::kVoidAll:
        // Leaves the switch for the return below, so that the function returns a clickable on
        // every path.
        break;
    }
    return voidBtns_[at];
  };
  // The nth button of the row, 8 dp right of the one before.
  auto button = [&](std::size_t n) {
    // The number is copied, as the parameter is gone once button() has returned; the other
    // captures are locals of the enclosing method and last until the row is laid out.
    return [&, n](toolkit::Context& c) {
      const ActionButton& b = buttons[n];
      auto draw = [&](toolkit::Context& in) {
        toolkit::Clickable& click = clickableOf(b.action);
        switch (b.look) {
          case ButtonLook::kSecondary:
            return components::SmallSecondaryButton(in, theme, click, b.text);
          case ButtonLook::kDanger:
            return components::SmallDangerButton(in, theme, click, b.text);
          case ButtonLook::kPlain:
            break;
        }
        return components::SmallButton(in, theme, click, b.text);
      };
      // The gap belongs to the later button, so the first one lines up with the texts above it.
      return n == 0 ? draw(c) : toolkit::Inset{.left = 8}.Layout(c, draw);
    };
  };
  return toolkit::Inset{.top = 8}.Layout(ctx, [&](toolkit::Context& c) {
    // One or two are the only cases, as actionsOf() gives no more and an empty set doesn't get
    // here.
    if (buttons.size() == 1) return kMiddleRow.Layout(c, {toolkit::Rigid(button(0))});
    return kMiddleRow.Layout(c, {toolkit::Rigid(button(0)), toolkit::Rigid(button(1))});
  });
}

std::shared_ptr<HistoryPanel> NewHistoryPanel(HistoryParts parts) {
  return std::make_shared<HistoryPanel>(std::move(parts));
}

}  // namespace qb::print_panels
