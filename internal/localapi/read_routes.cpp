// The read-only routes: health, printers and stations.
#include "internal/localapi/responses.h"
#include "internal/localapi/server.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/store/damage.h"

namespace qb::localapi {

// Each dependency is optional and missing ones leave their defaults, so this route answers 200 in
// every case.
void Server::handleHealth(httpserver::Request& request, httpserver::ResponseWriter& writer) {
  HealthResponse health{.Version = deps_.Version};
  // A client that exists but has not connected, or has lost its connection, counts as not
  // connected.
  health.Connected = deps_.Connection && deps_.Connection->State() == connect::kStateConnected;
  if (deps_.Printers) {
    // A failed count is not reported: the number stays 0, which looks the same as having no
    // printers.
    if (auto count = deps_.Printers->Count(request.ctx)) health.PrinterCount = *count;
  }
  // Still 200: the API serves on, and unsent work still leaves.
  if (deps_.DatabaseDamage) {
    const bool damaged = deps_.DatabaseDamage->Found().has_value();
    health.Database = damaged ? "damaged" : "ok";
    if (damaged) health.Error = std::string(store::kDamagedNotice);
  }
  writeJSON(writer, 200, Encode(health));
}

// Without a repository the answer is an empty list, whereas a repository that fails gives 500 with
// its message. A client can thus tell "no printers" from "could not read them".
void Server::handleListPrinters(httpserver::Request& request, httpserver::ResponseWriter& writer) {
  std::vector<PrinterResponse> answer;
  if (deps_.Printers) {
    auto printers = deps_.Printers->List(request.ctx);
    if (!printers) return writeError(writer, 500, printers.error().Message());
    for (const print::Printer& printer : *printers) {
      answer.push_back({printer.ID, printer.Name, printer.Address, printer.Status, printer.Driver});
    }
  }
  writeJSON(writer, 200, Encode(answer));
}

void Server::handleListStations(httpserver::Request&, httpserver::ResponseWriter& writer) {
  std::vector<StationResponse> answer;
  if (deps_.Stations) {
    // Only id and name are copied out; the station's printers are not part of the answer.
    for (const connect::StationConfig& station : deps_.Stations->GetStations()) answer.push_back({station.ID, station.Name});
  }
  writeJSON(writer, 200, Encode(answer));
}

}  // namespace qb::localapi
