#pragma once

// The pieces every screen that voids sales or cancels tabs builds for
// itself: the void dialog and the two ways of opening it, the notice cards of
// this till's voids, and the delete control of a parked tab. Each screen owns
// its own instances and wires them to the checkout module.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/tabs/draft_tab.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb {
class Context;
}
namespace qb::checkout {
class DraftTabManager;
class Module;
class VoidManager;
}  // namespace qb::checkout

namespace qb::register_panel {

// How long the screens wait on the void engine before telling staff it failed.
struct VoidLimits {
  clock::Duration request = std::chrono::seconds(30);   // a void or tab cancel request
  clock::Duration confirm = std::chrono::seconds(30);   // a refund hand-back confirmation
  clock::Duration snapshot = std::chrono::seconds(30);  // loading the sale to void
  clock::Duration decision = std::chrono::seconds(30);  // an approval, rejection or withdrawal of a cancel
};

// A second tap confirms within this of the first; the frame drawn at the
// redraw shows an arm that lapsed.
inline constexpr clock::Duration kVoidArmWindow = std::chrono::seconds(5);
inline constexpr clock::Duration kVoidArmRedraw = std::chrono::milliseconds(5100);

// A text size given for the theme's default of 16 sp, at the theme's size.
inline float voidSp(const toolkit::Theme& theme, float sp) { return theme.textSize * sp / 16; }

// Where the void pieces run; everything outlives them. The window may be
// absent (no redraws then).
struct VoidHost {
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;
  clock::Clock* clock = nullptr;
  logging::Logger logger;
  VoidLimits limits;
};

// The text staff see of a void engine error: trimmed, its first letter
// upper-cased, a generic sentence when blank; empty for success.
std::string plainVoidError(const Error& error);
std::string plainVoidError(const Status& status);
// The role names an owner, a manager or an admin, in any letter case.
bool isManagerRole(std::string_view role);

// The modal sheet that voids a placed sale or cancels a kitchen-fired tab:
// a reason, an optional note, what the cancel will do, and a second tap
// within 5 s before the owner's callback sends it. Background work reaches
// it only through SetPreview, Fail, Unconfirmed and Done, each for the
// generation its Open returned; results of an earlier opening are dropped.
class voidDialog {
 public:
  using ConfirmFunc = std::function<void(std::string reasonCode, std::string note)>;

  explicit voidDialog(VoidHost host);
  voidDialog(const voidDialog&) = delete;
  voidDialog& operator=(const voidDialog&) = delete;

  // UI thread.
  std::uint64_t Open(std::string title, std::string confirmLabel, ConfirmFunc onConfirm);
  bool IsOpen() const { return open_; }
  // Input, then drawing; nothing while closed.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);

  // Any thread.
  void SetPreview(std::uint64_t generation, std::vector<std::string> lines, bool needsApproval);
  void Fail(std::uint64_t generation, std::string message);
  // The void went out but its answer never came: the dialog says so and
  // offers only to close, the void staying pending with the engine.
  void Unconfirmed(std::uint64_t generation);
  // Closes the dialog on the next frame.
  void Done(std::uint64_t generation);

  const VoidHost& host() const { return host_; }
  // The current opening's generation.
  std::uint64_t generation() const;

 private:
  friend struct VoidDialogProbe;
  // A copy of the state background work writes.
  struct Shared {
    std::vector<std::string> preview;
    bool needsApproval = false;
    bool checking = false;
    bool submitting = false;
    bool unconfirmed = false;
    std::string errMsg;
  };

  void handleInput(toolkit::Context& ctx, const Shared& state);
  void confirm(toolkit::Context& ctx);
  void setError(std::string message);
  bool armed() const;
  void redraw() const;
  toolkit::Dimensions layoutContent(toolkit::Context& ctx, const toolkit::Theme& theme, const Shared& state);

  VoidHost host_;
  bool open_ = false;
  std::string title_;
  std::string confirmLbl_;
  std::string reason_;
  components::TextField note_;
  std::map<std::string, toolkit::Clickable, std::less<>> reasonBtns_;
  toolkit::Clickable confirmBtn_;
  toolkit::Clickable cancelBtn_;
  clock::SteadyTime armedUntil_{};
  ConfirmFunc onConfirm_;

  mutable std::mutex mu_;
  std::uint64_t gen_ = 0;  // guarded by mu_, like `shared_`
  Shared shared_;
};

// A dialog with one click target per reason and its note field; shared with
// the background work it starts.
std::shared_ptr<voidDialog> newVoidDialog(VoidHost host);

// Loads the sale being voided; called on a background task.
using VoidTargetLoader = std::function<Result<checkout::VoidTarget>(const Context& ctx)>;

// Opens the dialog to void a placed sale: the sale loads in the background
// while staff choose a reason, and a confirm that comes first waits for it.
// `done` gets the record of the void requested, or of the one already under way.
void openOrderVoidDialog(const std::shared_ptr<voidDialog>& dialog, std::shared_ptr<checkout::Module> module, std::string orderNumber,
                         VoidTargetLoader loader, std::function<void(const checkout::VoidRecord&)> done);

// The tab to cancel when staff confirm, asked on the UI thread; none when
// it is no longer there.
using TabResolver = std::function<std::optional<checkout::DraftTab>()>;

// Opens the dialog to cancel a tab the kitchen has; `done` gets the title of
// the notice for the cancel requested.
void openTabVoidDialog(const std::shared_ptr<voidDialog>& dialog, std::shared_ptr<checkout::Module> module, TabResolver resolve,
                       std::function<void(std::string)> done, const checkout::DraftTab& tab);

// What a notice card says of one void.
struct VoidNotice {
  std::string title;
  std::string message;
  components::StatusTone tone = components::ToneInfo;
  bool clearable = false;
  bool operator==(const VoidNotice&) const = default;
};

VoidNotice describeVoid(const checkout::VoidRecord& record);
// The sale a void is about, as its card names it: "Order 1042", "Tab 3".
std::string subjectOf(const checkout::VoidRecord& record);
// The refund legs still owed, one sentence each; empty when none is.
std::string owedText(const checkout::VoidRecord& record);
// Who asked for the void, as staff know them.
std::string requesterName(const checkout::VoidRecord& record);

// The records a set of cards shows.
using voidSource = std::function<std::vector<checkout::VoidRecord>()>;
using VoidManagerResolver = std::function<std::shared_ptr<checkout::VoidManager>()>;

// This till's voids as status cards: where each cancel stands, a button per
// refund leg still to hand back and a clear button once it is settled.
class voidAttention {
 public:
  // `filter` keeps the records a screen wants; `records`, when set, lists
  // them instead of the resolved manager.
  voidAttention(VoidHost host, VoidManagerResolver resolve,
                std::function<bool(const checkout::VoidRecord&)> filter = {}, voidSource records = {});

  // UI thread.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  std::vector<checkout::VoidRecord> list() const;
  void handleClicks(const toolkit::Context& ctx);
  void pruneButtons(const std::vector<checkout::VoidRecord>& records);
  toolkit::Dimensions layoutCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                 const checkout::VoidRecord& record);

  // Any thread.
  void setErr(std::string_view clientRequestID, std::string text);
  std::string errFor(std::string_view clientRequestID) const;

 private:
  friend struct VoidAttentionProbe;
  // What the hand-back tasks share with the cards; it outlives either.
  struct Actions {
    mutable std::mutex mu;
    std::map<std::string, std::string, std::less<>> errors;  // by client request id
    std::set<std::string, std::less<>> confirming;           // return button keys in flight
  };

  void confirmReturned(const std::shared_ptr<checkout::VoidManager>& voids, const std::string& key);
  void redraw() const;

  VoidHost host_;
  VoidManagerResolver resolve_;
  std::function<bool(const checkout::VoidRecord&)> filter_;
  voidSource records_;
  std::shared_ptr<Actions> actions_ = std::make_shared<Actions>();
  std::map<std::string, toolkit::Clickable, std::less<>> returnBtns_;   // by "<client request id>|<payment id>"
  std::map<std::string, toolkit::Clickable, std::less<>> dismissBtns_;  // by client request id
};

std::unique_ptr<voidAttention> newVoidAttention(VoidHost host, VoidManagerResolver resolve,
                                                std::function<bool(const checkout::VoidRecord&)> filter = {});

// What the delete control of a parked tab does: nothing while a cancel of it
// is pending, a two-tap delete when the kitchen never got it, the tab void
// dialog when it did. UI thread.
struct tabDeleteFlow {
  std::function<std::shared_ptr<checkout::DraftTabManager>()> tabs;
  VoidManagerResolver voids;
  std::function<void(const checkout::DraftTab&)> openDialog;
  std::function<clock::SteadyTime()> now;  // the steady clock when unset
  std::string armedID;
  clock::SteadyTime armedUntil{};

  // The flash to show; empty when there is none.
  std::string Request(const checkout::DraftTab& tab);
};

}  // namespace qb::register_panel
