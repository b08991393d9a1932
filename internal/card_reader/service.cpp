/*
 * Pairs a card reader through the backend and remembers the result in the configuration. Each
 * backend call first turns the store ID into a path, which also rejects unusable IDs before any
 * request is made. The service holds no pairing in memory: saving and loading go through the
 * configuration, which is therefore the one source of truth.
 */
#include "internal/card_reader/service.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/config/provider.h"
#include "internal/jsonx/value.h"
#include "internal/urlx/escape.h"

namespace qb::card_reader {

const Error ErrNoStoreSelected = Error::Sentinel("no store selected — pair this device with Quarn first");
const Error ErrRegistrationCodeRequired = Error::Sentinel("registration code is required");
const Error ErrNoReaderID = Error::Sentinel("backend returned no reader id");
const Error ErrDotStoreID = Error::Sentinel("store id of dots only cannot name a store");

namespace {

// "/v1/api/payment/card-present/<store>/terminal/<what>" with the store ID as
// one escaped segment, so that no ID can address another resource with the
// staff member's credentials.
Result<std::string> TerminalPath(std::string_view store_id, std::string_view what) {
  const std::string_view store = TrimSpace(store_id);
  if (store.empty()) return Fail(ErrNoStoreSelected);
  // Dots need no escaping in a URL, yet "." and ".." are path steps: with "..",
  // "card-present/../terminal" would resolve to "terminal" under the parent. An ID such as "a.b"
  // passes.
  if (store.find_first_not_of('.') == std::string_view::npos) return Fail(ErrDotStoreID);
  return fmt::format("/v1/api/payment/card-present/{}/terminal/{}", urlx::PathSegmentEscape(store), what);
}

std::string Trimmed(std::string_view text) { return std::string(TrimSpace(text)); }

// The backend's answer wins unless it is blank: an answered " " with a requested " Counter " gives
// "Counter".
std::string FirstNotEmpty(std::string_view answered, std::string_view requested) {
  std::string chosen = Trimmed(answered);
  return chosen.empty() ? Trimmed(requested) : chosen;
}

}  // namespace

Service::Service(std::shared_ptr<DreskClient> client, std::shared_ptr<config::WritableProvider> cfg,
                 logging::Logger logger)
    : client_(std::move(client)), cfg_(std::move(cfg)), logger_(std::move(logger)) {}

Result<std::vector<Location>> Service::ListLocations(const Context& ctx, std::string_view store_id) const {
  auto path = TerminalPath(store_id, "locations");
  if (!path) return Fail(path.error());
  listLocationsResponse response;
  // The callback fills the local response by reference, so the list may be read only after the
  // call has succeeded.
  auto got = client_->Get(ctx, *path, [&](const jsonx::Value& reply) {
    return Decode(reply, response, {logger_, "card reader locations"});
  });
  if (!got) return Fail(got.error());
  return std::move(response.Locations);
}

Result<Config> Service::PairReader(const Context& ctx, std::string_view store_id, const PairRequest& request) const {
  auto path = TerminalPath(store_id, "readers");
  if (!path) return Fail(path.error());
  // Checked before the request, so a blank code never reaches the backend.
  if (TrimSpace(request.RegistrationCode).empty()) return Fail(ErrRegistrationCodeRequired);

  Reader reader;
  auto sent = client_->Post(ctx, *path, Encode(request), [&](const jsonx::Value& reply) { return Decode(reply, reader); });
  if (!sent) return Fail(sent.error());

  // The store ID is trimmed as TerminalPath trims it, so the saved ID is the one the request used.
  Config pairing{.ReaderID = Trimmed(reader.ID),
                 .ReaderLabel = FirstNotEmpty(reader.Label, request.Label),
                 .LocationID = FirstNotEmpty(reader.Location, request.LocationID),
                 .StoreID = Trimmed(store_id)};
  // Must come before Save: writing an empty ID would wipe the previous pairing and still report
  // success.
  if (pairing.ReaderID.empty()) return Fail(ErrNoReaderID);
  if (auto saved = Save(pairing, *cfg_); !saved) return FailWrap(saved.error(), "cache paired reader");

  // Logged only once the pairing is saved, and without the registration code, which is secret.
  logger_.Info("stripe terminal reader paired",
               {{"reader_id", pairing.ReaderID}, {"location_id", pairing.LocationID}, {"store_id", pairing.StoreID}});
  return pairing;
}

Status Service::Unpair() const {
  // Overwrites the four keys with empty strings; the backend is not told.
  if (auto saved = Save(Config{}, *cfg_); !saved) return saved;
  logger_.Info("stripe terminal reader unpaired");
  return Ok();
}

Config Service::Cached() const { return Load(*cfg_); }

}  // namespace qb::card_reader
