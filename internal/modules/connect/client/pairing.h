#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::connect {

// What the pairing call sends ("code", "hardware_fingerprint", "platform",
// "arch", "name"; every key always).
struct PairRequest {
  std::string Code;
  std::string Fingerprint;
  std::string Platform;
  std::string Arch;
  std::string Name;
};

struct PairResponseDevice {
  std::string ID;
  std::int64_t Store = 0;
  std::string Name;
};

struct PairResponse {
  PairResponseDevice Device;
  std::string AccessToken;
  std::string RefreshToken;
};

// The code as sent: trimmed and upper-cased; the field error "Code is
// required" or "Code must be 6 characters" otherwise.
[[nodiscard]] Result<std::string> PairingCode(std::string_view typed);

// The computer's host name; "" when it cannot be read.
std::string HostName();

// The request for a checked code: the trimmed name, or the computer's host
// name when it is blank; the installation's device ID as fingerprint; the
// platform and architecture of this build.
PairRequest NewPairRequest(std::string code, std::string_view name, std::string device_id);

// The pairing screen's text for a failed pairing ("" for none).
std::string FriendlyPairError(const std::optional<Error>& error);

}  // namespace qb::connect
