/*
 * Runs pairing and location fetching as blocking calls and turns each result, failures included,
 * into an outcome value the screen can apply later. Both pass their local checks before any
 * deadline is set, then take the store from the saved credentials and call the service. One
 * deadline covers the credentials and the call together, and each return after that point has
 * called cancel first.
 */
#include "internal/ui/panels/hardware/card_reader_actions.h"

#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/card_reader/service.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/client/reachability.h"

namespace qb::hardware {
namespace {

constexpr std::string_view kNoStore = "No store found — pair this device with Quarn first.";

// Without a Reachability the answer is no, so the request is tried and its own error gets
// reported.
bool Offline(const storeResolver& resolver) {
  return resolver.Reachability != nullptr && resolver.Reachability->DefinitelyOffline();
}

StatusLine Failure(std::string text) { return {.Text = std::move(text), .Error = true}; }

// Failures rely on the default and so keep the typed code for another try; only the successful
// pairing passes true.
PairOutcome PairStatus(StatusLine status, bool clear_code = false) {
  PairOutcome outcome;
  outcome.Status = std::move(status);
  outcome.ClearCode = clear_code;
  return outcome;
}

LocationsOutcome LocationsStatus(StatusLine status) {
  LocationsOutcome outcome;
  outcome.Status = std::move(status);
  return outcome;
}

LocationsOutcome LocationsHint(std::string hint) {
  LocationsOutcome outcome;
  outcome.Hint = std::move(hint);
  return outcome;
}

}  // namespace

// Credentials that fail to load and a store made of spaces both come back empty, so callers have
// one condition to test.
std::string StoreID(const Context& ctx, connect::AuthStore& auth) {
  auto credentials = auth.Load(ctx);
  return credentials ? std::string(TrimSpace(credentials->StoreID)) : std::string();
}

PairOutcome PairReader(const Context& ctx, const card_reader::Service& service, const storeResolver& resolver,
                       const PairFields& fields) {
  // Trimmed before the check, so "   " counts as missing and " simulated-wpe " goes out as
  // "simulated-wpe".
  const std::string code(TrimSpace(fields.Code));
  if (code.empty()) {
    PairOutcome missing;
    missing.CodeError = "Registration code is required";
    return missing;
  }
  if (Offline(resolver)) return PairStatus(Failure("Can't pair while offline — reconnect to Quarn and try again."));

  auto [bounded, cancel] = WithTimeout(ctx, kPairLimit);
  // A resolver without an AuthStore leaves the store empty and ends in the same message as
  // unreadable credentials.
  const std::string store = resolver.AuthStore ? StoreID(bounded, *resolver.AuthStore) : std::string();
  if (store.empty()) {
    cancel();
    return PairStatus(Failure(std::string(kNoStore)));
  }
  auto paired = service.PairReader(bounded, store,
                                   {.RegistrationCode = code,
                                    .Label = std::string(TrimSpace(fields.Label)),
                                    .LocationID = std::string(TrimSpace(fields.LocationID))});
  cancel();
  if (!paired) return PairStatus(Failure("Pairing failed: " + paired.error().Message()));
  return PairStatus({.Text = fmt::format("Reader paired ({}).", paired->ReaderID), .Error = false}, true);
}

LocationsOutcome FetchLocations(const Context& ctx, const card_reader::Service& service, const storeResolver& resolver,
                                std::string_view locationField) {
  if (Offline(resolver)) return LocationsStatus(Failure("Can't fetch locations while offline."));

  auto [bounded, cancel] = WithTimeout(ctx, kLocationsLimit);
  const std::string store = resolver.AuthStore ? StoreID(bounded, *resolver.AuthStore) : std::string();
  if (store.empty()) {
    cancel();
    return LocationsStatus(Failure(std::string(kNoStore)));
  }
  auto listed = service.ListLocations(bounded, store);
  cancel();
  if (!listed) return LocationsStatus(Failure("Couldn't fetch locations: " + listed.error().Message()));
  // Has to come before front() below, which is undefined on an empty list.
  if (listed->empty()) return LocationsHint("No Terminal locations found. Create one in Quarn Ostrel first.");

  LocationsOutcome outcome = LocationsHint(LocationHint(*listed));
  // A field holding only spaces counts as empty. The text dates from the click, so the panel looks
  // at the field again before it fills it.
  if (TrimSpace(locationField).empty()) outcome.FillLocation = listed->front().ID;
  return outcome;
}

// The separator goes in front of each entry but the first, so none trails at the end. An empty
// list would give the bare prefix, which is why FetchLocations answers that case itself.
std::string LocationHint(const std::vector<card_reader::Location>& locations) {
  std::string hint = "Locations: ";
  for (std::size_t i = 0; i < locations.size(); ++i) {
    if (i > 0) hint += " · ";
    const card_reader::Location& location = locations[i];
    hint += fmt::format("{} — {}", location.DisplayName.empty() ? "(unnamed)" : location.DisplayName, location.ID);
  }
  return hint;
}

}  // namespace qb::hardware
