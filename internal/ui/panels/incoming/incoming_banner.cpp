/*
 * Draws the orders that wait for action above the screen and turns clicks on them into an open
 * request or an acknowledge. Each frame takes a fresh list from the tracker, applies the clicks to
 * the rows of the frame before, notes new arrivals, and then draws and schedules its next redraw.
 * An acknowledge is claimed on the event loop, runs as a task and is released at the task's end.
 * The claim and the feedback text, both under mu_, are how that task and the frames see each
 * other's progress.
 */
#include "internal/ui/panels/incoming/incoming_banner.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/telemetry/safe_go.h"

namespace qb::incoming {

namespace {

using namespace std::chrono_literals;

constexpr auto kSteadyRedraw = 1s;  // keeps the wait texts current
// About 16 frames a second while the banner pulses, against one while it is steady.
constexpr auto kPulseRedraw = 60ms;

}  // namespace

// The window and tasks pointers are dereferenced here, so both must be set; source and bus may be
// null.
IncomingBanner::IncomingBanner(BannerParts parts)
    : source_(std::move(parts.source)),
      bus_(std::move(parts.bus)),
      window_(*parts.window),
      tasks_(*parts.tasks),
      logger_(std::move(parts.logger)),
      acknowledgeLimit_(parts.acknowledgeLimit) {}

// Subscribes only after make_shared has returned, because the handler needs a weak pointer to an
// object that a shared pointer already owns.
std::shared_ptr<IncomingBanner> NewIncomingBanner(BannerParts parts) {
  auto banner = std::make_shared<IncomingBanner>(std::move(parts));
  if (banner->bus_) {
    // On a bus worker: only a redraw, whose frame reads the tracker.
    std::lock_guard lock(banner->unsubMu_);
    banner->unsubscribe_ = events::Subscribe(
        *banner->bus_, incoming_orders::kActionableChanged,
        [weak = std::weak_ptr(banner)](const Context&, const incoming_orders::ActionableChangedPayload&) {
          if (auto self = weak.lock()) self->window_.RequestRedraw();
          return Ok();
        });
  }
  return banner;
}

// The function is moved out under the lock and called after it, so a second call finds it empty
// and unsubMu_ is not held while the bus does its work.
void IncomingBanner::Cleanup() {
  events::UnsubscribeFunc unsubscribe;
  {
    std::lock_guard lock(unsubMu_);
    unsubscribe = std::exchange(unsubscribe_, {});
  }
  if (unsubscribe) unsubscribe();
}

toolkit::Dimensions IncomingBanner::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::shared_ptr<incoming_orders::Tracker> tracker = source_ ? source_->Tracker() : nullptr;
  if (!tracker) return {};
  // One list serves the whole frame, so the count, the severity and the rows agree even if the
  // tracker changes meanwhile.
  const std::vector<Entry> entries = tracker->Entries();
  if (entries.empty()) {
    // Orders that come back later all count as new.
    setFeedback("", false);
    seen_.clear();
    return {};
  }
  // Clicks come before arrivals: if a collapse click and a new order meet in one frame, the banner
  // ends up expanded.
  handleEvents(ctx);
  noteArrivals(entries);
  const bannerState state = bannerStateOf(entries, ctx.wall);
  // Waits are measured on the wall clock, but the next frame is set from ctx.now. With input
  // disabled no timed redraw is asked for.
  if (ctx.source.Enabled()) ctx.InvalidateAt(ctx.now + (pulses(state.severity) ? kPulseRedraw : kSteadyRedraw));
  return layoutSurface(ctx, theme, state, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return layoutHeader(b, theme, state, static_cast<int>(entries.size()));
            }),
            toolkit::Rigid([&](toolkit::Context& b) { return layoutFeedback(b, theme); }),
            toolkit::Rigid([&](toolkit::Context& b) { return layoutRows(b, theme, entries); })});
  });
}

void IncomingBanner::handleEvents(const toolkit::Context& ctx) {
  if (collapseBt_.Clicked(ctx)) collapsed_ = !collapsed_;
  // Both read, so that neither click is left over for a later frame.
  const bool openAll = openAllBt_.Clicked(ctx);
  if (headerBt_.Clicked(ctx) || openAll) openPanel("");
  // Goes over all kRows buttons, not just the drawn rows: with one row in rendered_, clicks on
  // rows 1 and 2 are still read and then dropped.
  for (std::size_t i = 0; i < kRows; ++i) {
    const bool body = rowBtns_[i].Clicked(ctx);
    const bool action = actionBtns_[i].Clicked(ctx);
    if ((!body && !action) || i >= rendered_.size()) continue;
    // A copy: opening the screen may not change the row it came from.
    const Entry entry = rendered_[i];
    if (body) openPanel(entry.ID);
    if (action) runInlineAction(entry, ctx.wall);
  }
}

// With seen_ {a, b}, the list {a, c} expands the banner because of c. The list {a} leaves it
// collapsed but shrinks seen_, so b counts as new if it returns.
void IncomingBanner::noteArrivals(const std::vector<Entry>& entries) {
  // The tracker holds each ID once: as many IDs, all seen, are the same set.
  if (entries.size() == seen_.size() &&
      std::ranges::all_of(entries, [&](const Entry& entry) { return seen_.contains(entry.ID); })) {
    return;
  }
  std::set<std::string, std::less<>> ids;
  for (const Entry& entry : entries) ids.insert(entry.ID);
  for (const std::string& id : ids) {
    if (!seen_.contains(id)) {
      collapsed_ = false;
      break;
    }
  }
  seen_ = std::move(ids);
}

void IncomingBanner::openPanel(const std::string& entryID) {
  // The screen is shown first, so that the request reaches a screen on view.
  if (OnOpenPanel) OnOpenPanel();
  if (!entryID.empty() && bus_) {
    if (Status sent = events::Publish(*bus_, Context::Background(), incoming_orders::kOpenEntryRequested,
                                      incoming_orders::OpenEntryPayload{.EntryID = entryID});
        !sent) {
      logger_.Warn("banner open request not published", {{"entry_id", entryID}, {"error", sent.error()}});
    }
  }
  window_.RequestRedraw();
}

// The need is judged at the click's frame time, which may differ from when the row was drawn.
void IncomingBanner::runInlineAction(const Entry& entry, clock::SystemTime now) {
  // Only an acknowledge is done in place; every other action needs the screen.
  if (!entry.NeedsAcknowledgementAt(now)) {
    openPanel(entry.ID);
    return;
  }
  if (!source_->Service() || !source_->Tracker()) return;
  // Claimed before the task starts, so a second click on the same order stops here and sends
  // nothing.
  if (!claim(entry.ID)) return;
  Status started = telemetry::SafeGo(tasks_, logger_, "incoming.bannerAcknowledge",
                                     [self = shared_from_this(), entry] { self->acknowledge(entry); });
  if (started) return;
  // No task will run to release the claim, so it is dropped here. The message needs no redraw
  // request, since this frame draws the feedback after handling clicks.
  release(entry.ID);
  setFeedback(fmt::format("Couldn't acknowledge {}: {}", entry.Reference, started.error().Message()), true);
  logger_.Warn("banner acknowledge failed", {{"entry_id", entry.ID}, {"error", started.error()}});
}

void IncomingBanner::acknowledge(const Entry& entry) {
  const std::shared_ptr<incoming_orders::Service> service = source_->Service();
  const std::shared_ptr<incoming_orders::Tracker> tracker = source_->Tracker();
  // One limit for both calls: a hung request must not keep the order claimed.
  auto [ctx, cancel] = WithTimeout(Context::Background(), acknowledgeLimit_);
  Status done = [&]() -> Status {
    Result<std::string> store = source_->StoreID(ctx);
    if (!store) return Fail(store.error());
    return service->AcknowledgeOrder(ctx, *store, entry.ID);
  }();
  cancel();
  // Only a success takes the order off the list; after a failure it stays and can be tried again.
  if (done) {
    setFeedback(fmt::format("{} acknowledged", entry.Reference), false);
    tracker->Remove(entry.ID);
  } else {
    setFeedback(fmt::format("Couldn't acknowledge {}: {}", entry.Reference, done.error().Message()), true);
    logger_.Warn("banner acknowledge failed", {{"entry_id", entry.ID}, {"error", done.error()}});
  }
  // After the removal, so that no frame offers the acknowledged order again.
  release(entry.ID);
  window_.RequestRedraw();
}

bool IncomingBanner::isBusy(const std::string& entryID) const {
  std::lock_guard lock(mu_);
  return busy_.contains(entryID);
}

bool IncomingBanner::claim(const std::string& entryID) {
  std::lock_guard lock(mu_);
  // False when the ID is already in the set, which means an acknowledge for it is in flight.
  return busy_.insert(entryID).second;
}

void IncomingBanner::release(const std::string& entryID) {
  std::lock_guard lock(mu_);
  busy_.erase(entryID);
}

std::pair<std::string, bool> IncomingBanner::feedback() const {
  std::lock_guard lock(mu_);
  // Text and flag are copied under one lock, so a message is not paired with another one's colour.
  return {actionMsg_, actionErr_};
}

void IncomingBanner::setFeedback(std::string message, bool failed) {
  std::lock_guard lock(mu_);
  actionMsg_ = std::move(message);
  actionErr_ = failed;
}

}  // namespace qb::incoming
