#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/analytics/envelope.h"
#include "internal/modules/analytics/sink.h"

namespace qb::analytics {

// Builds analytics events and hands them to a sink. A Facade is a handle:
// copies share one identity and session. An absent facade (default
// constructed: analytics is off, or nobody is signed in) accepts every call
// and does nothing, so callers never check. Every call is safe from any
// thread.
class Facade {
 public:
  Facade() = default;

  explicit operator bool() const { return state_ != nullptr; }

  // One event with a random ID. A name the ingest does not know is sent after
  // a warning.
  void Track(std::string_view name, Properties properties = {}) const;
  // One event whose ID comes from the key, device, store and name, so that
  // the ingest recognises repeats, also across restarts. Nothing for an
  // empty key.
  void TrackOnce(std::string_view name, std::string_view key, Properties properties = {}) const;
  // Like TrackOnce, for the user, store, organisation and (when set) session
  // of the attribution; nothing unless key, UserID and StoreID are all set.
  void TrackAttributedOnce(const analytics::Attribution& attribution, std::string_view name,
                           std::string_view key, Properties properties = {}) const;
  // The current user, store, organisation and session.
  analytics::Attribution Attribution() const;
  // A facade for one staff member, with a session of its own on the same
  // sink; absent when the user or store is empty.
  Facade ForOperator(std::string_view user_id, std::string_view store_id, std::string_view org_id) const;
  // Tracks "screen_viewed" with "screen" set to the name.
  void Screen(std::string_view name, Properties properties = {}) const;
  // Sets the user of later events; an empty ID does nothing. A user new to
  // this device is tracked as "identity_linked".
  void Identify(std::string_view user_id) const;
  // Sets the store and organisation of later events; an empty argument keeps
  // that field.
  void SetContext(std::string_view store_id, std::string_view org_id) const;
  // Forgets user, store and organisation; the session stays.
  void Reset() const;
  // Asks the sink to upload now.
  void Flush() const;

 private:
  struct State;
  friend Facade NewFacade(std::shared_ptr<Sink>, std::string, std::string, std::optional<logging::Logger>,
                          std::shared_ptr<clock::Clock>);
  explicit Facade(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// A facade whose first session begins now. Without a logger the process's
// default one is used; without a clock, a real clock of its own. An absent
// sink gives an absent facade.
Facade NewFacade(std::shared_ptr<Sink> sink, std::string anonymous_id, std::string app_version,
                 std::optional<logging::Logger> logger, std::shared_ptr<clock::Clock> clock);

}  // namespace qb::analytics
