#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/wakeup.h"
#include "internal/events/bus.h"
#include "internal/events/handler_gate.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/voids/inbox/store_void.h"
#include "internal/modules/checkout/voids/requests/void_deps.h"

namespace qb::checkout {

// The store's cancels waiting for a decision, as the signed-in user sees
// them, from every till. The list belongs to the store and user it was loaded
// for and is never shown to another. It refreshes every 45 s or when kicked,
// but only while a screen watches it or the user may approve; decisions go to
// the backend and move this till's own record of the void at once.
class VoidInbox {
 public:
  // `bus` may be absent.
  VoidInbox(VoidInboxDeps deps, std::shared_ptr<events::Bus> bus, logging::Logger logger,
            std::shared_ptr<clock::Clock> clock);
  // Stop().
  ~VoidInbox();
  VoidInbox(const VoidInbox&) = delete;
  VoidInbox& operator=(const VoidInbox&) = delete;

  // Kicks on the backend's void pushes and connection changes, starts the
  // loop and kicks it once.
  void Start(const Context& ctx);
  // Ends the subscriptions and the loop, and waits for both.
  void Stop();
  // Asks the loop for a pass; never waits.
  void Kick();

  // A screen opens (true) or closes (false) the inbox; opening loads at once.
  void Watch(bool on);
  // How many screens have it open now.
  int Watchers() const;
  // The cancels waiting, newest first; empty unless loaded for the store and
  // user now signed in.
  std::vector<StoreVoid> Waiting() const;
  // How many of them the user may approve.
  int ForYou() const;
  // Why the last load failed, for the user; empty after a good one.
  std::string LastError() const;
  bool Loaded() const;

  // Loads the list for the current store and user; a result that comes back
  // after either changed is dropped. Does nothing while offline.
  [[nodiscard]] Status Refresh(const Context& ctx);

  // Decisions; each returns the cancel as the backend now has it, or the
  // text to show.
  [[nodiscard]] Result<StoreVoid> Approve(const Context& ctx, std::string_view voidID, std::string_view note);
  [[nodiscard]] Result<StoreVoid> Reject(const Context& ctx, std::string_view voidID, std::string_view note);
  [[nodiscard]] Result<StoreVoid> Withdraw(const Context& ctx, std::string_view voidID);
  // One decision: "approve", "reject" or "withdraw" with its JSON body.
  [[nodiscard]] Result<StoreVoid> act(const Context& ctx, std::string_view voidID, std::string_view action,
                                      std::string body);

 private:
  // "<store>|<user key>", empty without either.
  std::string ownerKey() const;
  std::string ownerKey(const std::string& store) const;
  std::shared_ptr<VoidAPI> client() const;
  bool offline() const;
  bool watched() const;
  void loop(const Context& ctx);
  // Forgets a list that belongs to another owner.
  void clearIfStale(const Context& ctx);
  // Whether the list loaded for this user says they may not take `action`.
  bool refusedHere(std::string_view voidID, std::string_view action) const;
  void publishChanged(const Context& ctx);

  VoidInboxDeps deps_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  std::shared_ptr<clock::Clock> clock_;

  mutable std::mutex mu_;  // guards the six fields below
  std::vector<StoreVoid> waiting_;
  std::string owner_;
  clock::SystemTime loadedAt_{};
  std::string lastErr_;
  int watchers_ = 0;
  // Decisions applied to waiting_: a load asked for before one of them
  // answers with the list as it stood then.
  std::uint64_t decisions_ = 0;

  clock::Wakeup kick_;
  CancelFunc cancel_;
  std::jthread task_;
  std::vector<events::UnsubscribeFunc> unsubs_;
  events::HandlerGate gate_;  // no kick handler runs on after Stop
};

}  // namespace qb::checkout
