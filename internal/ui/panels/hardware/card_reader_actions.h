#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/card_reader/records.h"

namespace qb::card_reader {
class Service;
}
namespace qb::connect {
class AuthStore;
class Reachability;
}  // namespace qb::connect

// The card-reader screen's two backend actions, each run on a background
// task with the fields' texts as they were at the click. They touch no
// widget: what they return is staged for the next frame.
namespace qb::hardware {

// Where the screen learns the device's store and whether the backend is out
// of reach; the cloud link provides both.
struct storeResolver {
  std::shared_ptr<connect::AuthStore> AuthStore;
  std::shared_ptr<connect::Reachability> Reachability;
};

inline constexpr auto kPairLimit = std::chrono::seconds(30);
inline constexpr auto kLocationsLimit = std::chrono::seconds(20);

struct StatusLine {
  std::string Text;
  bool Error = false;

  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// The three fields as typed.
struct PairFields {
  std::string Code, Label, LocationID;
};

struct PairOutcome {
  std::string CodeError;              // under the code field
  std::optional<StatusLine> Status;   // nothing: the status line stays empty
  bool ClearCode = false;             // the code is spent once a reader is paired
};

struct LocationsOutcome {
  std::optional<StatusLine> Status;        // nothing: the status line stays as it was
  std::string Hint;                        // replaces the location hint
  std::optional<std::string> FillLocation; // put into an empty location field
};

// The device's store, trimmed; empty when its credentials cannot be read.
std::string StoreID(const Context& ctx, connect::AuthStore& auth);

// Checks the code, then the reachability, then the store, and pairs within
// kPairLimit.
PairOutcome PairReader(const Context& ctx, const card_reader::Service& service, const storeResolver& resolver,
                       const PairFields& fields);

// Checks the reachability, then the store, and lists the store's locations
// within kLocationsLimit; the location field's text decides whether the
// first location fills it.
LocationsOutcome FetchLocations(const Context& ctx, const card_reader::Service& service, const storeResolver& resolver,
                                std::string_view locationField);

// "Locations: Front — tml_1 · (unnamed) — tml_2".
std::string LocationHint(const std::vector<card_reader::Location>& locations);

}  // namespace qb::hardware
