/*
 * Keeps the identity and session behind a Facade and turns each tracking call into an event for
 * the sink. A call passes through BuildEnvelope, which renews the session when due and copies the
 * shared state under the mutex, and then through Emit, which makes the JSON and enqueues it with
 * the mutex released. The calls that send an event once go through EmitOnce, which swaps the
 * random event ID for one derived from the content. Copies of a Facade share one State, and a null
 * State turns every call into a no-op.
 */
#include "internal/modules/analytics/facade.h"

#include <map>
#include <mutex>
#include <utility>

#include "internal/clock/real_clock.h"
#include "internal/ids/uuid.h"
#include "internal/modules/analytics/events.h"

namespace qb::analytics {
namespace {

using namespace std::chrono_literals;

// A session ends after this much idleness (strictly more) or this much age.
constexpr clock::Duration kSessionIdle = 30min;
// Measured from the start of the session, so steady activity does not extend it.
constexpr clock::Duration kSessionMaxAge = 12h;

constexpr std::string_view kPlatform = "macos";

std::string NewSessionID() { return std::string(kPlatform) + "." + ids::NewUUIDv4(); }

// Hashes a text such as quarn-brenk:device:store-1:order_created:order-42 into a version 5 UUID,
// so equal inputs give equal IDs in any process. An empty store leaves two colons in a row.
// Changing the prefix, the field order or the separators changes every ID, and repeats of events
// already sent would no longer match.
std::string OnceEventID(std::string_view anonymous_id, std::string_view store_id, std::string_view name,
                        std::string_view key) {
  std::string seed = "quarn-brenk:";
  for (std::string_view field : {anonymous_id, store_id, name}) {
    seed += field;
    seed += ':';
  }
  seed += key;
  return ids::UUIDv5URL(seed);
}

}  // namespace

struct Facade::State {
  std::shared_ptr<Sink> sink;
  logging::Logger logger;
  std::string anonymous_id;
  std::string app_version;
  std::string platform{kPlatform};
  std::shared_ptr<clock::Clock> clock;

  // Guards the fields below. Those above are set in the constructor and not changed afterwards, so
  // they are read without it.
  std::mutex mu;
  std::string session_id;
  // Session times use the steady clock, so setting the system time neither ends nor prolongs a
  // session.
  clock::SteadyTime session_start{};
  clock::SteadyTime last_activity{};
  std::string user_id;
  std::string store_id;
  std::string org_id;
  std::map<std::string, std::string> linked;  // anonymous ID -> user last linked to it

  State(std::shared_ptr<Sink> s, logging::Logger l, std::string anon, std::string version,
        std::shared_ptr<clock::Clock> c)
      : sink(std::move(s)),
        logger(std::move(l)),
        anonymous_id(std::move(anon)),
        app_version(std::move(version)),
        clock(std::move(c)) {
    session_id = NewSessionID();
    session_start = last_activity = clock->SteadyNow();
  }

  // Renews the session when it is due and stamps the activity.
  Envelope BuildEnvelope(std::string_view name, Properties properties) {
    auto now = clock->SteadyNow();
    Envelope envelope;
    std::lock_guard lock(mu);
    // Exactly 30 idle minutes keep the session; anything longer starts a new one. The check must
    // come before last_activity is stamped, or the idle time would always be zero.
    if (session_id.empty() || now - last_activity > kSessionIdle || now - session_start > kSessionMaxAge) {
      session_id = NewSessionID();
      session_start = now;
    }
    last_activity = now;
    envelope.EventID = ids::NewUUIDv4();
    envelope.EventName = std::string(name);
    envelope.ClientTS = clock->Now();
    envelope.AnonymousID = anonymous_id;
    envelope.UserID = user_id;
    envelope.StoreID = store_id;
    envelope.OrgID = org_id;
    envelope.SessionID = session_id;
    envelope.Platform = platform;
    envelope.AppVersion = app_version;
    envelope.Properties = std::move(properties);
    return envelope;
  }

  // Hands the event on; an event without a JSON form is dropped with a
  // record at `failure_level`, with the error only when `with_error`.
  void Emit(const Envelope& envelope, logging::Level failure_level, bool with_error) const {
    // The text is made before the sink is touched, so a failed event leaves nothing half-sent.
    auto text = CanonicalJSON(envelope);
    if (!text) {
      if (with_error) {
        logger.Log(failure_level, "analytics: envelope marshal failed",
                   {{"event", envelope.EventName}, {"error", text.error()}});
      } else {
        logger.Log(failure_level, "analytics: envelope marshal failed", {{"event", envelope.EventName}});
      }
      return;
    }
    sink->Enqueue(*text);
  }

  void EmitOnce(Envelope envelope, std::string_view key) const {
    // The ID is taken from the envelope's final store, so a caller that replaces the store must do
    // so before this call.
    envelope.EventID = OnceEventID(envelope.AnonymousID, envelope.StoreID, envelope.EventName, key);
    Emit(envelope, logging::Level::kWarn, false);
  }
};

Facade NewFacade(std::shared_ptr<Sink> sink, std::string anonymous_id, std::string app_version,
                 std::optional<logging::Logger> logger, std::shared_ptr<clock::Clock> clock) {
  if (!sink) return Facade();
  if (!clock) clock = std::make_shared<clock::RealClock>();
  return Facade(std::make_shared<Facade::State>(std::move(sink), logger ? *logger : logging::Default(),
                                                std::move(anonymous_id), std::move(app_version),
                                                std::move(clock)));
}

void Facade::Track(std::string_view name, Properties properties) const {
  if (!state_) return;
  if (!IsRegisteredEvent(name)) state_->logger.Warn("analytics: unregistered event name", {{"event", name}});
  state_->Emit(state_->BuildEnvelope(name, std::move(properties)), logging::Level::kError, true);
}

void Facade::TrackOnce(std::string_view name, std::string_view key, Properties properties) const {
  // An empty key would give unrelated events one ID. Returning before BuildEnvelope also means
  // that a refused call does not count as session activity.
  if (!state_ || key.empty()) return;
  state_->EmitOnce(state_->BuildEnvelope(name, std::move(properties)), key);
}

void Facade::TrackAttributedOnce(const analytics::Attribution& attribution, std::string_view name,
                                 std::string_view key, Properties properties) const {
  if (!state_ || key.empty() || attribution.UserID.empty() || attribution.StoreID.empty()) return;
  // This still counts as activity on the facade's own session, even when the attribution's session
  // replaces it in the event.
  Envelope envelope = state_->BuildEnvelope(name, std::move(properties));
  envelope.UserID = attribution.UserID;
  envelope.StoreID = attribution.StoreID;
  // An empty organisation is copied too, so the event goes out without one rather than with the
  // facade's own. Only the session falls back.
  envelope.OrgID = attribution.OrgID;
  if (!attribution.SessionID.empty()) envelope.SessionID = attribution.SessionID;
  state_->EmitOnce(std::move(envelope), key);
}

analytics::Attribution Facade::Attribution() const {
  if (!state_) return {};
  // Takes all four values under one lock, so they belong to the same moment. Reading them neither
  // renews the session nor counts as activity.
  std::lock_guard lock(state_->mu);
  return {state_->user_id, state_->store_id, state_->org_id, state_->session_id};
}

Facade Facade::ForOperator(std::string_view user_id, std::string_view store_id, std::string_view org_id) const {
  if (!state_ || user_id.empty() || store_id.empty()) return Facade();
  Facade facade = NewFacade(state_->sink, state_->anonymous_id, state_->app_version, state_->logger, state_->clock);
  // The context goes first because Identify sends identity_linked at once, and that event must
  // already carry the store and organisation.
  facade.SetContext(store_id, org_id);
  facade.Identify(user_id);
  return facade;
}

void Facade::Screen(std::string_view name, Properties properties) const {
  if (!state_) return;
  // Replaces any "screen" entry the caller passed.
  properties["screen"] = std::string(name);
  Track("screen_viewed", std::move(properties));
}

void Facade::Identify(std::string_view user_id) const {
  if (!state_ || user_id.empty()) return;
  bool linked = false;
  {
    std::lock_guard lock(state_->mu);
    state_->user_id = std::string(user_id);
    // Only the last user is kept per device. Identifying u1, u2 and u1 again therefore sends three
    // link events, while u1 twice in a row sends one.
    auto [entry, added] = state_->linked.try_emplace(state_->anonymous_id, user_id);
    if (added || entry->second != user_id) {
      entry->second = std::string(user_id);
      linked = true;
    }
  }
  // Track locks the same non-recursive mutex in BuildEnvelope, so it must run after the block
  // above has released it.
  if (linked) {
    Track("identity_linked", {{"anonymous_id", state_->anonymous_id}, {"user_id", std::string(user_id)}});
  }
}

void Facade::SetContext(std::string_view store_id, std::string_view org_id) const {
  if (!state_) return;
  std::lock_guard lock(state_->mu);
  if (!store_id.empty()) state_->store_id = std::string(store_id);
  if (!org_id.empty()) state_->org_id = std::string(org_id);
}

void Facade::Reset() const {
  if (!state_) return;
  std::lock_guard lock(state_->mu);
  // The linked map is kept, so the same user signing in again after a reset sends no second
  // identity_linked.
  state_->user_id.clear();
  state_->store_id.clear();
  state_->org_id.clear();
}

void Facade::Flush() const {
  if (state_) state_->sink->TriggerFlush();
}

}  // namespace qb::analytics
