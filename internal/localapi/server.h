#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/httpserver/exchange.h"
#include "internal/httpserver/router.h"
#include "internal/localapi/config.h"
#include "internal/logging/logger.h"

namespace qb::connect {
class StationSync;
class WSClient;
}  // namespace qb::connect
namespace qb::print {
class PrinterRepo;
class ReceiptSpooler;
}  // namespace qb::print
namespace qb::httpserver {
class Server;
}
namespace qb::store {
class DamageReport;
}

// The local HTTP API on the loopback address, through which sibling apps on
// the terminal print receipts, follow their jobs and list printers and
// stations.
namespace qb::localapi {

// A part of the till that serves its own routes under a prefix of the API.
class RouteMount {
 public:
  virtual ~RouteMount() = default;
  virtual void Mount(httpserver::Router& router) = 0;
};

class JobFollowers;

// Every dependency may be absent; each route says what it answers then.
struct ServerDeps {
  std::shared_ptr<print::ReceiptSpooler> Spooler;
  std::shared_ptr<print::PrinterRepo> Printers;
  std::shared_ptr<connect::StationSync> Stations;
  // The cloud link's device WebSocket, whose state "/health" reports.
  std::shared_ptr<connect::WSClient> Connection;
  // Damage to the till's database, which "/health" reports too.
  std::shared_ptr<const store::DamageReport> DatabaseDamage;
  logging::Logger Logger = logging::Discard();
  Config Cfg;
  std::string Version;
};

class Server {
 public:
  // Builds the router; starts nothing. The clock runs every timer and must
  // outlive the server.
  Server(ServerDeps deps, clock::Clock& clock);
  // Stop.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The scale's routes under "/api/v1/scale" and the card reader's under
  // "/api/v1/stripe-terminal"; before Start. Each rebuilds the router.
  void AttachScale(std::shared_ptr<RouteMount> scale);
  void AttachCardReader(std::shared_ptr<RouteMount> reader);

  // Serves on 127.0.0.1 at the configured port. A failure to bind is logged
  // ("local API server error") and the program runs on without the API;
  // never fails.
  Status Start(const Context& ctx);
  // Shuts down gracefully, waiting at most 5 s (and no longer than `ctx`)
  // for open requests; open streams end at once. Nothing when never
  // started. The shutdown's error.
  Status Stop(const Context& ctx);

  // "127.0.0.1:<port>" while serving, else "".
  std::string Addr() const;

 private:
  // A router over the parts present now.
  httpserver::Router buildRouter();

  void handleHealth(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleListPrinters(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleListStations(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handlePrintReceipt(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleGetJob(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleJobEvents(httpserver::Request& request, httpserver::ResponseWriter& writer);

  ServerDeps deps_;
  clock::Clock& clock_;
  std::shared_ptr<RouteMount> scale_;
  std::shared_ptr<RouteMount> cardReader_;
  httpserver::Router router_;
  std::shared_ptr<JobFollowers> followers_;
  mutable std::mutex mu_;
  std::unique_ptr<httpserver::Server> http_;  // guarded by mu_; none until Start
};

// The Server over `deps`.
std::unique_ptr<Server> NewServer(ServerDeps deps, clock::Clock& clock);

}  // namespace qb::localapi
