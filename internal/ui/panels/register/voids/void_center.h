#pragma once

// The register's cancellations centre: a one-line strip that sums up what
// needs the cashier about cancels, and the sheet it opens, where approvers
// decide waiting cancels from any till of the store and cashiers follow
// their own requests and the refunds they still owe.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/modules/checkout/voids/inbox/store_void.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::checkout {
class Module;
}

namespace qb::register_panel {

// The store's waiting cancels as the centre reads them; the module's void
// inbox gives both when they are unset.
struct voidInboxSource {
  std::function<std::string()> LastError;
  std::function<std::vector<checkout::StoreVoid>()> Waiting;
};

// What the centre reads instead of the module, for its scenes and tests.
struct voidCenterSources {
  voidSource records;    // this till's records; the module's void manager when unset
  voidInboxSource inbox;  // the store's waiting list; the module's void inbox when unset
  std::function<clock::SystemTime()> now;  // the host clock's wall time when unset
};

// The strip's one line.
struct VoidSummary {
  std::string text;
  components::StatusTone tone = components::ToneInfo;
  std::string action;
  bool show = false;
  bool operator==(const VoidSummary&) const = default;
};

// Sums up this till's records (newest first) and the store's waiting list at `now`.
VoidSummary summariseVoids(const std::vector<checkout::VoidRecord>& own,
                           const std::vector<checkout::StoreVoid>& waiting, clock::SystemTime now);

// The three texts of a store row.
struct StoreVoidLines {
  std::string subject;
  std::string details;
  std::string items;
  bool operator==(const StoreVoidLines&) const = default;
};

StoreVoidLines storeVoidLines(clock::SystemTime now, const checkout::StoreVoid& entry);
// How long a cancel created at `createdAt` has waited: "just now",
// "waiting 5 min", "waiting 3 h", "waiting 2 days"; empty when the time does
// not read.
std::string waitedFor(std::string_view createdAt, clock::SystemTime now);

class voidCenter {
 public:
  // `module` may be absent: the lists are empty and decisions do nothing.
  voidCenter(VoidHost host, std::shared_ptr<checkout::Module> module, std::unique_ptr<voidAttention> cards,
             voidCenterSources sources = {});
  voidCenter(const voidCenter&) = delete;
  voidCenter& operator=(const voidCenter&) = delete;
  // Stops watching the inbox when still open.
  ~voidCenter();

  // UI thread. The inbox is watched once per opening.
  void Open();
  void Close();
  bool IsOpen() const { return open_; }
  // The strip; nothing when there is nothing to say. A tap opens the centre.
  toolkit::Dimensions LayoutStrip(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Input and drawing of the open centre; nothing while closed.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);

 private:
  friend struct VoidCenterProbe;
  // What the decisions in flight share with the centre; it outlives either.
  struct Decisions {
    mutable std::mutex mu;
    std::map<std::string, bool, std::less<>> busy;         // by void id
    std::map<std::string, std::string, std::less<>> errs;  // by void id
  };

  std::vector<checkout::VoidRecord> ownRecords() const;
  std::vector<checkout::StoreVoid> waiting() const;
  std::string inboxError() const;
  clock::SystemTime now() const;
  // Counts the centre among the inbox's watchers, or no longer.
  void watch(bool on) const;

  static constexpr std::string_view kApprove = "approve";
  static constexpr std::string_view kReject = "reject";
  static constexpr std::string_view kWithdraw = "withdraw";

  // The first tap arms the action on that cancel for 5 s, the second within
  // them returns true. One arm for the whole centre.
  bool twoTap(toolkit::Context& ctx, std::string_view action, std::string_view voidID);
  bool isArmed(std::string_view action, std::string_view voidID) const;
  // Sends "approve", "reject" or "withdraw" for the cancel in the background.
  void decide(const std::string& action, const std::string& voidID);

  // Any thread.
  void setBusy(const std::string& voidID, bool busy);
  bool isBusy(std::string_view voidID) const;
  void setErr(const std::string& voidID, std::string text);
  std::string errFor(std::string_view voidID) const;
  void redraw() const;

  void handleInput(toolkit::Context& ctx);
  void pruneButtons(const std::vector<checkout::VoidRecord>& own, const std::vector<checkout::StoreVoid>& waiting);
  toolkit::Dimensions layoutSheet(toolkit::Context& ctx, const toolkit::Theme& theme,
                                  const std::vector<checkout::VoidRecord>& own,
                                  const std::vector<checkout::StoreVoid>& waiting);
  toolkit::Dimensions layoutStoreRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                     const checkout::StoreVoid& entry, bool forYou, clock::SystemTime at);
  toolkit::Dimensions layoutOwnRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                   const checkout::VoidRecord& record);
  toolkit::Dimensions layoutWithdraw(toolkit::Context& ctx, const toolkit::Theme& theme, const std::string& voidID);

  VoidHost host_;
  std::shared_ptr<checkout::Module> module_;
  std::unique_ptr<voidAttention> cards_;
  voidCenterSources sources_;
  bool open_ = false;
  toolkit::Clickable stripBtn_;
  toolkit::Clickable closeBtn_;
  toolkit::List list_;
  std::map<std::string, toolkit::Clickable, std::less<>> approveBtns_;   // by void id
  std::map<std::string, toolkit::Clickable, std::less<>> rejectBtns_;    // by void id
  std::map<std::string, toolkit::Clickable, std::less<>> withdrawBtns_;  // by void id
  std::string armed_;  // "<action>|<void id>"; empty for none
  clock::SteadyTime armedUntil_{};
  std::shared_ptr<Decisions> decisions_ = std::make_shared<Decisions>();
};

}  // namespace qb::register_panel
