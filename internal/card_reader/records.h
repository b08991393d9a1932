#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"

namespace qb::jsonx {
class Value;
struct RecordListLog;
}

// The backend's card-present records, as the pairing service sends and
// reads them.
namespace qb::card_reader {

struct PairRequest {
  std::string RegistrationCode;  // a one-time secret: never logged
  std::string Label;             // left out of the body when empty
  std::string LocationID;        // left out of the body when empty
};

struct Reader {
  std::string ID;
  std::string Label;
  std::string DeviceType;
  std::string Status;
  std::string Location;
};

struct Location {
  std::string ID;
  std::string DisplayName;
  std::string Address;  // the backend's object as JSON text, passed on unread; empty when absent
};

struct listLocationsResponse {
  std::vector<Location> Locations;
};

// {"registration_code":…,"label":…,"location_id":…}.
std::string Encode(const PairRequest& request);

[[nodiscard]] Status Decode(const jsonx::Value& reply, Reader& reader);
// A location that cannot be read is left out and logged.
[[nodiscard]] Status Decode(const jsonx::Value& reply, listLocationsResponse& response,
                            const jsonx::RecordListLog& log);

}  // namespace qb::card_reader
