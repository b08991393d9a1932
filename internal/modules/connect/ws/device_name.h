#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"

namespace qb::events {
class Bus;
}
namespace qb::store {
class Store;
}

namespace qb::connect {

class APIClient;

// A till's name has at most this many characters (code points, trimmed).
inline constexpr std::size_t kMaxDeviceNameLength = 80;

// "device name is blank".
extern const Error ErrDeviceNameBlank;
// "device name is longer than 80 characters".
extern const Error ErrDeviceNameTooLong;

// The name without blanks around it, or ErrDeviceNameBlank or
// ErrDeviceNameTooLong.
[[nodiscard]] Result<std::string> ValidateDeviceName(std::string_view name);

// The till's human name: kept in memory and in the settings row
// "device_name", learnt from the backend or chosen by staff, and announced
// on kDeviceNameChanged. Readers never wait for a database write.
class DeviceName {
 public:
  // The store and the bus may be absent.
  DeviceName(std::shared_ptr<store::Store> db, std::shared_ptr<events::Bus> bus, std::shared_ptr<APIClient> api,
             logging::Logger logger);

  // "" while the till has no name.
  std::string Current() const;
  // Adopts a name learnt from the backend or chosen by staff: stored and
  // announced when it differs from the current one. A blank name changes
  // nothing; one that would not pass ValidateDeviceName is ignored with a
  // warning.
  void Set(const Context& ctx, std::string_view name);
  // Renames the till on the backend, then adopts the name the backend kept.
  [[nodiscard]] Status Rename(const Context& ctx, std::string_view name);
  // Asks the backend for the name while none is known.
  void Ensure(const Context& ctx);
  // Loads the stored name (nothing is announced).
  void Hydrate(const Context& ctx);
  // Forgets the name, on unpairing and revocation (nothing is announced).
  void Clear(const Context& ctx);

 private:
  std::shared_ptr<store::Store> db_;
  std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<APIClient> api_;
  logging::Logger logger_;

  mutable std::shared_mutex nameMu_;  // guards name_
  std::string name_;
  // Makes compare, store, save and announce one step against Clear.
  std::mutex writeMu_;
};

// The "device" of a "heartbeat.ack" message; none for a blank or null text
// or one that does not read as {"id": any, "name": text}. The ID is a
// string's content or a number's literal text, else "".
std::optional<BrenkDeviceInfo> DecodeDeviceInfo(std::string_view raw);

// The settings screen's text for a failed rename ("" for none).
std::string FriendlyRenameError(const std::optional<Error>& error);

}  // namespace qb::connect
