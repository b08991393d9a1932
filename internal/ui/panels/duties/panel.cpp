// The screen's state: the staff scope it serves, its reloads, the results
// of its requests and the banner's notice.
#include "internal/ui/panels/duties/panel.h"

#include <algorithm>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/panels/duties/texts.h"

namespace qb::duties {
namespace {

using namespace std::chrono_literals;

// Serves both as the age at which Tick reloads and as the longest wait scheduleFrame allows before
// the next frame.
constexpr auto kReloadEvery = 30s;
// The first instant at which a snapshot counts as stale.
constexpr auto kStaleAfter = std::chrono::seconds(120) + std::chrono::nanoseconds(1);

}  // namespace

// Goes into the log, so it tells only whether there is a token and leaves the token out.
std::string Describe(const auth::SessionIdentity& identity) {
  return "user " + identity.UserID + " at store " + identity.StoreID +
         (identity.Token.empty() ? " without a session" : " with a session");
}

// Refuses a result once kSlots are waiting; Post then asks for no redraw.
bool resultQueue::Offer(result r) {
  std::lock_guard lock(mu_);
  if (waiting_.size() >= kSlots) return false;
  waiting_.push_back(std::move(r));
  return true;
}

// Takes the whole queue in one swap, so results are applied without holding the lock that posting
// tasks need.
std::vector<result> resultQueue::Drain() {
  std::lock_guard lock(mu_);
  return std::exchange(waiting_, {});
}

void taskSide::Post(result r) {
  if (results.Offer(std::move(r)) && invalidate) invalidate();
}

Panel::Panel(PanelParts parts)
    : side_(std::make_shared<taskSide>()),
      tasks_(*parts.tasks),
      desktop_(parts.desktop),
      origin_(std::move(parts.backOfficeOrigin)),
      logger_(std::move(parts.logger)) {
  list_.SetAxis(toolkit::Axis::kVertical);
  std::shared_ptr<auth::Module> signIn = std::move(parts.authModule);
  // The callbacks own what they capture and do not refer to the panel, so a running request can
  // use them after the panel is gone. Without a sign-in state the identity is empty, which
  // scopeComplete treats as no scope.
  side_->identity = [signIn]() -> auth::SessionIdentity {
    if (!signIn || !signIn->State()) return {};
    return signIn->State()->SessionIdentity();
  };
  client_ = [signIn]() -> std::shared_ptr<dutyAPI> {
    std::shared_ptr<auth::Service> service = signIn ? signIn->Service() : nullptr;
    if (!service || !service->Client()) return nullptr;
    return APIClientDuties(service->Client());
  };
  side_->online = [link = std::move(parts.connectModule)] {
    std::shared_ptr<connect::Reachability> reachability = link ? link->Reachability() : nullptr;
    // Without a reachability source the panel counts as online.
    return !reachability || reachability->Online();
  };
  side_->invalidate = [window = parts.window] { window->RequestRedraw(); };
}

Panel::~Panel() { Close(); }

std::shared_ptr<Panel> NewPanel(PanelParts parts) { return std::make_shared<Panel>(std::move(parts)); }

// Only leaves a mark and asks for a frame; the reload itself is decided in Tick.
void Panel::Refresh() {
  refresh_.store(true);
  side_->invalidate();
}

void Panel::Close() {
  // Set before the lock is taken: syncIdentity checks it under the same mutex, so it either
  // finishes first and has its new context cancelled here, or sees the flag and creates none.
  side_->closed.store(true);
  std::lock_guard lock(cancelMu_);
  if (cancel_) cancel_();
}

bool Panel::scopeComplete() const {
  return !scope_.UserID.empty() && !scope_.StoreID.empty() && !scope_.Token.empty();
}

// A failed load counts as stale even with a recent snapshot, which blocks opening and saving forms
// until a load or an action succeeds.
bool Panel::stale(clock::SystemTime now) const {
  return !side_->online() || !loadError_.empty() || !snapshot_ || snapshot_->Stale(now);
}

void Panel::syncIdentity() {
  std::lock_guard lock(cancelMu_);
  if (side_->closed.load()) return;
  auth::SessionIdentity id = side_->identity();
  // The test on ctx_ lets the first call through even when the identity equals the empty initial
  // scope, so a context exists afterwards.
  if (id == scope_ && ctx_) return;
  // Only a renewed session of the same member at the same store keeps the form.
  const bool renewed =
      !scope_.UserID.empty() && id.UserID == scope_.UserID && id.StoreID == scope_.StoreID && !id.Token.empty();
  // Taken out before the reset below, which would otherwise destroy the typed notes.
  std::unique_ptr<actionForm> kept = renewed ? std::move(form_) : nullptr;
  // Ends the requests of the old scope; the raised serial further down also discards answers
  // already queued.
  if (cancel_) cancel_();
  logger_.Info("duties scope changed", {{"scope", Describe(id)}});
  auto [ctx, cancel] = WithCancel(Context::Background());
  ctx_ = std::move(ctx);
  cancel_ = std::move(cancel);
  scope_ = std::move(id);
  ++serial_;
  setSnapshot(std::nullopt);
  refreshed_ = {};
  loading_ = pending_ = false;
  form_.reset();
  loadError_.clear();
  actionError_.clear();
  actionMessage_.clear();
  lastOwn_.clear();
  notice_.clear();
  controls_.clear();
  if (kept) {
    // The request for the tasks was cancelled with the old context, so its flag is cleared. For a
    // handover, the next successful load fetches the list again.
    kept->taskLoading = false;
    kept->taskError.clear();
    form_ = std::move(kept);
    actionError_ = std::string(kSessionRenewed);
  }
}

// The guard compares the live identity with a copy of the scope at the time of the request, so it
// fails as soon as the member, store or token changes or the panel closes.
std::pair<Context, CancelFunc> Panel::requestContext(bool requireOnline) {
  auto guard = [side = side_, made = scope_, requireOnline] {
    return !side->closed.load() && side->identity() == made && (!requireOnline || side->online());
  };
  return connect::DutyRequestContext(*ctx_, scope_.Token, scope_.UserID, scope_.StoreID, std::move(guard));
}

void Panel::start(std::string name, bool requireOnline, result base,
                  std::function<void(const Context&, result&)> request) {
  auto [ctx, cancel] = requestContext(requireOnline);
  // Until the request says otherwise: a task that ends early still posts.
  base.err = Error("the request did not finish");
  // The task gets its own copy of base, because the original is still needed below if the task
  // cannot be started. The local struct posts from its destructor, so each way out of the request,
  // an exception included, delivers a result and lets apply clear the waiting flags.
  auto task = [side = side_, ctx = ctx, cancel = cancel, base, request = std::move(request)]() mutable {
    struct PostOnExit {
      taskSide& side;
      CancelFunc& cancel;
      result& r;
      ~PostOnExit() {
        cancel();
        side.Post(std::move(r));
      }
    } post{*side, cancel, base};
    request(ctx, base);
  };
  // A task that never ran posts nothing, so the failure is posted by hand and reaches apply by the
  // same path as other results.
  if (Status started = telemetry::SafeGo(tasks_, logger_, std::move(name), std::move(task)); !started) {
    logger_.Warn("duties request not started", {{"error", started.error()}});
    cancel();
    base.err = started.error();
    side_->Post(std::move(base));
  }
}

// Marks a result with the scope and serial of this moment. Callers that raise serial_ must do so
// first, or apply would reject their own answer.
result Panel::stamped(resultKind kind, std::string dutyID) const {
  result r;
  r.scope = scope_;
  r.serial = serial_;
  r.kind = kind;
  r.dutyID = std::move(dutyID);
  return r;
}

void Panel::load(clock::SystemTime now) {
  if (!scopeComplete()) return;
  std::shared_ptr<dutyAPI> client = client_();
  if (!client) {
    loadError_ = std::string(kNoClient);
    // Counts as an attempt, so a missing client is tried again after the reload interval and not
    // on each frame.
    refreshed_ = now;
    return;
  }
  loading_ = true;
  refreshed_ = now;
  ++serial_;
  start("duties.load", false, stamped(resultKind::kLoad),
        [client, store = scope_.StoreID](const Context& ctx, result& r) {
          auto got = client->GetDuties(ctx, store);
          if (!got) {
            r.err = got.error();
            return;
          }
          r.snapshot = std::move(*got);
          r.err.reset();
        });
}

void Panel::apply(result r) {
  // An answer counts only for the scope and serial it was requested under. If a load is stamped 4
  // and opening a form raises serial_ to 5, the load's answer is dropped, so it cannot change the
  // data beneath the form.
  if (r.scope != scope_ || r.scope != side_->identity() || r.serial != serial_) return;
  switch (r.kind) {
    case resultKind::kLoad:
      loading_ = false;
      // The previous snapshot stays on screen after a failure, but stale() now holds because of
      // loadError_.
      if (r.err) {
        loadError_ = std::string(kLoadFailed);
        return;
      }
      loadError_.clear();
      setSnapshot(std::move(r.snapshot));
      // Starting this load raised the serial, so an earlier task answer will be rejected. Its flag
      // is cleared here, or loadTasks would return without asking again.
      if (form_ && form_->mode == kModeHandover) {
        form_->taskLoading = false;
        loadTasks();
      }
      return;
    case resultKind::kTasks:
      applyTasks(std::move(r));
      return;
    case resultKind::kAction:
      // A failed action keeps the form with its notes and ticks, ready for another try; only
      // success closes it.
      pending_ = false;
      if (r.err) {
        actionError_ = std::string(kActionFailed);
        return;
      }
      setSnapshot(std::move(r.snapshot));
      loadError_.clear();
      actionError_.clear();
      form_.reset();
      list_.ScrollTo(0);
      actionMessage_ = std::string(kDutyUpdated);
      return;
  }
}

void Panel::applyTasks(result r) {
  if (!form_ || form_->duty.ID != r.dutyID) return;
  actionForm& form = *form_;
  form.taskLoading = false;
  // On failure the earlier tasks and ticks remain, while the error text blocks saving.
  if (r.err) {
    form.taskError = std::string(kTasksFailed);
    return;
  }
  form.taskError.clear();
  form.tasks = std::move(r.tasks.Results);
  auto listed = [&](std::string_view id) {
    return std::any_of(form.tasks.begin(), form.tasks.end(), [&](const connect::DutyTask& t) { return t.ID == id; });
  };
  // Check boxes stay where they are: their addresses are their identity.
  bool checkedGone = false;
  for (auto it = form.selected.begin(); it != form.selected.end();) {
    if (listed(it->first)) {
      ++it;
      continue;
    }
    // Only a ticked box that disappears is worth a message; losing an unticked one changes nothing
    // the user chose.
    checkedGone = checkedGone || it->second.Value;
    it = form.selected.erase(it);
  }
  for (const connect::DutyTask& task : form.tasks) {
    // An existing box keeps its tick, since try_emplace inserts only when the ID is new; the label
    // is updated in both cases.
    form.selected.try_emplace(task.ID).first->second.Label = task.Title;
  }
  form.taskMessage = checkedGone ? std::string(kSelectionChanged) : std::string();
}

// The order matters: the identity is settled first, so that queued results are judged against the
// current scope, and results are applied before deciding on a reload, so that a load just finished
// is not repeated.
void Panel::Tick(toolkit::Context& ctx) {
  const clock::SystemTime now = ctx.wall;
  now_ = now;
  if (side_->closed.load()) return;
  syncIdentity();
  for (result& r : side_->results.Drain()) apply(std::move(r));
  const bool refresh = refresh_.exchange(false);
  // True once the announced change has passed and the last load was started before it; a load
  // after that instant makes it false again.
  const bool changeDue = snapshot_ && snapshot_->NextChangeAt && now >= *snapshot_->NextChangeAt &&
                         refreshed_ < *snapshot_->NextChangeAt;
  if (scopeComplete() && !loading_ && !pending_) {
    const bool neverLoaded = refreshed_ == clock::SystemTime{};
    // An open form holds back the timed reloads, but not a first load or an explicit refresh.
    if (neverLoaded || refresh || (!form_ && (now - refreshed_ >= kReloadEvery || changeDue))) load(now);
  }
  if (scopeComplete()) scheduleFrame(ctx);
  updateNotice(now);
}

void Panel::scheduleFrame(toolkit::Context& ctx) {
  const clock::SystemTime now = ctx.wall;
  clock::SystemTime next = now + kReloadEvery;
  auto consider = [&](const std::optional<clock::SystemTime>& at) {
    // Past instants are ignored, as they would ask for a frame at once, over and over.
    if (at && *at > now) next = std::min(next, *at);
  };
  if (snapshot_) {
    if (snapshot_->AsOf) consider(*snapshot_->AsOf + kStaleAfter);
    consider(snapshot_->NextChangeAt);
    for (const connect::DutyAssignment& duty : snapshot_->Duties) {
      consider(duty.StartsAt);
      consider(duty.EndsAt);
    }
  }
  // The wait is measured on the wall clock and added to the steady one. If a duty ends in 12
  // seconds, the frame comes after 12 seconds instead of 30.
  ctx.InvalidateAt(ctx.now + std::chrono::duration_cast<clock::SteadyTime::duration>(next - now));
}

// Builds a key from the member's own current duties, such as "a:3,b:1", and sets a notice only
// when it differs from the last one. A dismissed notice therefore stays away until a duty starts,
// ends or gets a new revision.
void Panel::updateNotice(clock::SystemTime now) {
  if (!snapshot_) return;
  const bool isStale = stale(now);
  std::vector<std::string> current;
  for (const dutyRow& row : rows()) {
    if (row.recent || !own(*row.duty) || row.duty->DisplayStatus(now, isStale) != kScheduledNow) continue;
    current.push_back(row.duty->ID + ":" + std::to_string(row.duty->Revision));
  }
  // Sorted so that a mere change in row order does not look like a new set of duties.
  std::sort(current.begin(), current.end());
  std::string key;
  for (const std::string& part : current) key += (key.empty() ? "" : ",") + part;
  if (key == lastOwn_) return;
  notice_ = std::string(key.empty() ? kNoticeChanged : kNoticeScheduled);
  lastOwn_ = std::move(key);
}

toolkit::Dimensions Panel::Banner(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Runs even when no banner is shown, so laying out the banner alone keeps results, reloads and
  // notices moving.
  Tick(ctx);
  if (!scopeComplete() || notice_.empty()) return {};
  if (noticeBtn_.Clicked(ctx)) {
    notice_.clear();
    if (OnOpen) OnOpen();
    return {};
  }
  return components::StatusBanner(ctx, theme, components::ToneInfo,
                                  {.Title = "Your duties",
                                   .Message = notice_,
                                   .Trailing = [&](toolkit::Context& c) {
                                     return components::SecondaryButton(c, theme, noticeBtn_, "View duties");
                                   }});
}

namespace {

// Shares ownership of the panel, which therefore lives at least as long as the banner.
class dutiesBanner final : public shell::Banner {
 public:
  explicit dutiesBanner(std::shared_ptr<Panel> panel) : panel_(std::move(panel)) {}
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override {
    return panel_->Banner(ctx, theme);
  }

 private:
  std::shared_ptr<Panel> panel_;
};

}  // namespace

std::shared_ptr<shell::Banner> BannerOf(std::shared_ptr<Panel> panel) {
  return std::make_shared<dutiesBanner>(std::move(panel));
}

}  // namespace qb::duties
