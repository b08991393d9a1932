/*
 * Builds the failover manager and the station board, starts both, and then hands them to the
 * receipt service along with the relay and a few lookups. Store name, device ID and printing
 * settings travel as functions that read the current value on each call, so a later change needs
 * no rebuild. The module itself receives the same two objects last, so its getters and the receipt
 * service share them.
 */
#include <optional>
#include <string>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/checkout/stations/station_relay.h"
#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/print/stations/failover/failover_manager.h"
#include "internal/modules/print/stations/failover/failover_ports.h"
#include "internal/modules/print/stations/station_board.h"

// Station-ticket routing: tickets of stations hosted by another till are
// relayed through the backend; what that till does not confirm is printed
// here by the failover manager, and the station board follows every ticket.
namespace qb::checkout {

void Module::startStationRouting(ReceiptService& receipt) {
  const std::shared_ptr<connect::StationSync> stationSync = connect_->StationSync();
  // With no station sync this yields an empty optional, which the readers below turn into mode
  // "prompt" and a timeout of 0 s.
  auto printing = [stationSync] {
    return stationSync ? stationSync->StationPrinting() : std::optional<connect::StationPrintingConfig>();
  };
  auto now = [clock = clock_] { return clock->Now(); };

  auto failover = std::make_shared<print::failover::FailoverManager>(
      std::make_shared<print::failover::SpoolerSubmitter>(*receiptSpooler_), connect_->WSClient(), bus_, logger_,
      now);
  failover->SetModeFunc([printing] { return connect::EffectiveFailoverMode(printing()); });
  failover->SetStoreNameFunc([state = auth_->State()] {
    const auto store = state->Store();
    return store ? store->Name : std::string();
  });
  failover->SetStore(db_);
  // The mode, store name and database are set first, so the manager has them from its start.
  failover->Start();

  auto board = std::make_shared<print::StationBoard>(bus_, now);
  board->Start();

  receipt.SetStationRouting(StationRouting{
      .Relay = std::make_shared<connectRelay>(connect_->APIClient(), connect_->Reachability()),
      .Failover = failover,
      .Board = board,
      .DeviceID = [connect = connect_] { return connect->ServerDeviceID(); },
      .Bus = bus_,
      .FailoverTimeout = [printing] { return failoverTimeout(printing()); },
  });
  // Moved only here, because the routing struct above still copies both pointers.
  UseStationRouting(std::move(failover), std::move(board));
}

}  // namespace qb::checkout
