#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/sessions/user_info.h"
#include "internal/modules/connect/endpoints/duties.h"
#include "internal/storetime/zone.h"
#include "internal/ui/components/inputs/check_box.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/shell/window/main_layout.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::auth {
class Module;
}
namespace qb::connect {
class APIClient;
class Module;
}  // namespace qb::connect
namespace qb::platform {
class Desktop;
}

// The duties screen: the published duty roster of the selected store under
// the signed-in staff member's session, their own duties' two actions, and
// the "Your duties" banner above every screen.
namespace qb::duties {

// What the screen needs of the backend client.
class dutyAPI {
 public:
  virtual ~dutyAPI() = default;
  [[nodiscard]] virtual Result<connect::DutySnapshot> DutyUnavailable(const Context& ctx, std::string_view storeID,
                                                                      std::string_view dutyID,
                                                                      std::string_view reason) = 0;
  [[nodiscard]] virtual Result<connect::DutySnapshot> GetDuties(const Context& ctx, std::string_view storeID) = 0;
  // `page` counts from 1.
  [[nodiscard]] virtual Result<connect::DutyTaskPage> GetDutyTasksPage(const Context& ctx, std::string_view storeID,
                                                                       std::string_view dutyID,
                                                                       std::int64_t page) = 0;
  [[nodiscard]] virtual Result<connect::DutySnapshot> HandoverDuty(const Context& ctx, std::string_view storeID,
                                                                   std::string_view dutyID, std::string_view notes,
                                                                   const std::vector<std::string>& taskIDs) = 0;
};

// The cloud link's REST client as the screen's port.
std::shared_ptr<dutyAPI> APIClientDuties(std::shared_ptr<connect::APIClient> client);

enum class resultKind : std::uint8_t { kLoad, kTasks, kAction };

// One finished background request. It carries the staff token in its scope:
// never log or print one.
struct result {
  auth::SessionIdentity scope;
  std::uint64_t serial = 0;
  resultKind kind = resultKind::kLoad;
  std::string dutyID;              // kTasks
  connect::DutySnapshot snapshot;  // kLoad, kAction
  connect::DutyTaskPage tasks;     // kTasks
  std::optional<Error> err;
};

// The identity without its token, for log records and test messages.
std::string Describe(const auth::SessionIdentity& identity);

// A roster row; `duty` points into the snapshot it was built from.
struct dutyRow {
  const connect::DutyAssignment* duty = nullptr;
  bool recent = false;  // from the snapshot's recent duties
};

// The roster of a snapshot for the member `userID`: one row per duty id,
// where it first appears, the entry of the highest revision (at equal
// revisions an ended or revoked one) winning; current rows, then the
// member's own recent ones; managers on duty, then shift supervisors, then
// the rest, each group in the snapshot's order.
std::vector<dutyRow> RosterRows(const connect::DutySnapshot& snapshot, std::string_view userID);

struct rowControls {
  toolkit::Clickable unavailable;
  toolkit::Clickable handover;
  toolkit::Clickable count;
};

inline constexpr std::string_view kModeUnavailable = "unavailable";
inline constexpr std::string_view kModeHandover = "handover";

struct actionForm {
  connect::DutyAssignment duty;  // a copy
  std::string mode;              // kModeUnavailable or kModeHandover
  components::TextField notes;
  std::vector<connect::DutyTask> tasks;
  std::map<std::string, components::CheckBox, std::less<>> selected;  // by task id
  std::string taskMessage;
  bool taskLoading = false;
  std::string taskError;
};

// Finished requests waiting for the frame. Bounded: a full queue drops what
// is offered. Any thread.
class resultQueue {
 public:
  static constexpr std::size_t kSlots = 32;
  // False, dropping it, when the queue is full.
  bool Offer(result r);
  std::vector<result> Drain();

 private:
  std::mutex mu_;
  std::vector<result> waiting_;  // guarded by mu_
};

// What the background tasks reach: the queue, the redraw and what their
// request guards ask. It outlives the screen while a task holds it.
struct taskSide {
  std::atomic<bool> closed{false};
  std::function<auth::SessionIdentity()> identity;
  std::function<bool()> online;
  std::function<void()> invalidate;
  resultQueue results;

  // Offers `r` and asks for a redraw when it was taken.
  void Post(result r);
};

// What the screen is built from; the window and the tasks outlive it.
struct PanelParts {
  std::shared_ptr<auth::Module> authModule;        // may be absent
  std::shared_ptr<connect::Module> connectModule;  // may be absent
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;     // every request and link
  platform::Desktop* desktop = nullptr;   // the back-office links; may be absent
  std::string backOfficeOrigin;           // scheme and host, no trailing "/"
  logging::Logger logger = logging::Discard();
};

// The "duties" screen. Everything runs on the UI thread but Refresh and
// Close, which are safe from any thread. Requests run on the tasks, each
// with a context of its own, and post their one result to the queue; only
// Tick applies results, and only those of the current scope and serial.
class Panel final : public shell::Panel, public shell::Refreshable {
 public:
  explicit Panel(PanelParts parts);
  ~Panel() override;
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  std::string ID() const override { return "duties"; }
  std::string Title() const override { return "Duties"; }
  std::string Icon() const override { return ""; }
  void Refresh() override;
  // Ends every request in flight; the screen stays closed.
  void Close();

  // The per-frame driver; Banner and Layout begin with it.
  void Tick(toolkit::Context& ctx);
  toolkit::Dimensions Banner(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // Opens the duties screen; set by the shell, may be unset.
  std::function<void()> OnOpen;

 private:
  friend struct PanelProbe;

  bool stale(clock::SystemTime now) const;
  bool scopeComplete() const;
  bool own(const connect::DutyAssignment& duty) const { return duty.Own(scope_.UserID); }
  void syncIdentity();
  // A context for one request of the current scope; require-online makes
  // its guard fail while the backend is unreachable.
  std::pair<Context, CancelFunc> requestContext(bool requireOnline = false);
  // Runs `request` on the tasks with a fresh request context; it fills in
  // `base`, which is then posted, also when it fails or is not started.
  void start(std::string name, bool requireOnline, result base,
             std::function<void(const Context&, result&)> request);
  // A result of the current scope and serial, to be filled in.
  result stamped(resultKind kind, std::string dutyID = {}) const;
  void load(clock::SystemTime now);
  void apply(result r);
  void applyTasks(result r);
  void scheduleFrame(toolkit::Context& ctx);
  void updateNotice(clock::SystemTime now);

  // The roster and its view. The rows point into the snapshot: they are
  // built again whenever it is replaced.
  const std::vector<dutyRow>& rows() const;
  void setSnapshot(std::optional<connect::DutySnapshot> snapshot);
  std::pair<connect::DutyAssignment, bool> find(std::string_view dutyID) const;
  void handleInput(toolkit::Context& ctx);
  void openLink(std::string_view path);
  std::string timestamp(const std::optional<clock::SystemTime>& t) const;
  toolkit::Dimensions paragraph(toolkit::Context& ctx, const toolkit::Theme& theme, bool strong,
                                std::string_view text) const;
  toolkit::Dimensions layoutRoster(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStatus(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutDuty(toolkit::Context& ctx, const toolkit::Theme& theme, const dutyRow& row);

  // The two action forms.
  void openForm(std::string_view mode, clock::SystemTime now, const connect::DutyAssignment& assignment);
  void closeForm();
  void loadTasks();
  void submit(clock::SystemTime now);
  toolkit::Dimensions layoutForm(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutTaskState(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutSaveState(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutFormButtons(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::mutex cancelMu_;  // over ctx_ and cancel_; held for the whole identity sync
  std::shared_ptr<taskSide> side_;
  std::function<std::shared_ptr<dutyAPI>()> client_;
  clock::TaskRunner& tasks_;
  platform::Desktop* desktop_;
  std::string origin_;
  logging::Logger logger_;

  auth::SessionIdentity scope_;
  std::optional<Context> ctx_;
  CancelFunc cancel_;
  std::uint64_t serial_ = 0;
  bool loading_ = false;
  bool pending_ = false;
  std::optional<connect::DutySnapshot> snapshot_;  // replaced only through setSnapshot
  mutable std::optional<std::vector<dutyRow>> rows_;  // of snapshot_; none until asked for
  storetime::Zone zone_ = storetime::Zone::UTC();     // snapshot_'s, UTC for an unknown name
  clock::SystemTime refreshed_{};  // zero: not since the last reset
  std::string loadError_, actionError_, actionMessage_;
  std::unique_ptr<actionForm> form_;  // its fields' addresses are their identity
  std::map<std::string, rowControls, std::less<>> controls_;
  std::atomic<bool> refresh_{false};
  toolkit::Clickable refreshBtn_, setupBtn_, submitBtn_, cancelBtn_, retryTasksBtn_, noticeBtn_;
  toolkit::List list_;
  std::string lastOwn_;
  std::string notice_;
  clock::SystemTime now_{};  // the frame's wall time, for the view
};

std::shared_ptr<Panel> NewPanel(PanelParts parts);

// The screen's banner, as the main layout draws it above every screen.
std::shared_ptr<shell::Banner> BannerOf(std::shared_ptr<Panel> panel);

}  // namespace qb::duties
