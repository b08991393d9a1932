#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/events/bus.h"
#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/print/stations/failover/failover_manager.h"
#include "internal/modules/print/stations/station_board.h"

namespace qb::connect {
class APIClient;
class Reachability;
}  // namespace qb::connect

// How a station ticket reaches the till that hosts its station: through the
// backend, which hands it on as a print job.
namespace qb::checkout {

class StationRelay {
 public:
  virtual ~StationRelay() = default;
  // The backend is known to be unreachable.
  virtual bool Offline() = 0;
  virtual Result<connect::RelayPrintJobResponse> Relay(const Context& ctx,
                                                       const connect::RelayPrintJobRequest& request) = 0;
};

// The relay over the cloud link's client and reachability judgement.
class connectRelay final : public StationRelay {
 public:
  // Without reachability the backend is never taken to be offline.
  connectRelay(std::shared_ptr<connect::APIClient> api, std::shared_ptr<const connect::Reachability> reachability);

  bool Offline() override;
  Result<connect::RelayPrintJobResponse> Relay(const Context& ctx,
                                               const connect::RelayPrintJobRequest& request) override;

 private:
  std::shared_ptr<connect::APIClient> api_;
  std::shared_ptr<const connect::Reachability> reachability_;
};

// What the station tickets of sales are routed with; every part may be absent.
struct StationRouting {
  std::shared_ptr<StationRelay> Relay;
  std::shared_ptr<print::failover::FailoverManager> Failover;
  std::shared_ptr<print::StationBoard> Board;
  std::function<std::string()> DeviceID;  // this till's backend device ID
  std::shared_ptr<events::Bus> Bus;       // the backend's job events
  std::function<std::chrono::seconds()> FailoverTimeout;  // how long an unconfirmed relay is awaited
};

// The ticket key as the backend's idempotency key: unchanged up to 200
// bytes, else its first 183 bytes, "-" and 16 hexadecimal digits of its
// SHA-256 digest.
std::string relayKey(std::string_view ticket_key);

// How long the store awaits an unconfirmed relay: its configured seconds
// when above 0, else zero, which leaves the wait to the receipt service.
std::chrono::seconds failoverTimeout(const std::optional<connect::StationPrintingConfig>& printing);

// Whether a failed relay may still have been taken by the backend: a server
// error (500 and up) or a time-out.
bool relayOutcomeUnknown(const Error& error);

}  // namespace qb::checkout
