#include "internal/localapi/server.h"

#include <fmt/format.h>

#include "internal/httpserver/origin_rules.h"
#include "internal/httpserver/server.h"
#include "internal/localapi/job_events.h"

namespace qb::localapi {
namespace {

using namespace std::chrono_literals;

constexpr auto kShutdownGrace = 5s;
// Answers must be out within this after a request's time limit.
constexpr auto kWriteMargin = 5s;

}  // namespace

Server::Server(ServerDeps deps, clock::Clock& clock)
    : deps_(std::move(deps)), clock_(clock), followers_(std::make_shared<JobFollowers>()) {
  router_ = buildRouter();
}

Server::~Server() { (void)Stop(Context::Background()); }

std::unique_ptr<Server> NewServer(ServerDeps deps, clock::Clock& clock) {
  return std::make_unique<Server>(std::move(deps), clock);
}

void Server::AttachScale(std::shared_ptr<RouteMount> scale) {
  scale_ = std::move(scale);
  router_ = buildRouter();
}

void Server::AttachCardReader(std::shared_ptr<RouteMount> reader) {
  cardReader_ = std::move(reader);
  router_ = buildRouter();
}

httpserver::Router Server::buildRouter() {
  auto route = [this](void (Server::*handler)(httpserver::Request&, httpserver::ResponseWriter&)) {
    return [this, handler](httpserver::Request& request, httpserver::ResponseWriter& writer) {
      (this->*handler)(request, writer);
    };
  };
  httpserver::Router api;
  api.Handle("GET", "/health", route(&Server::handleHealth));
  api.Handle("GET", "/printers", route(&Server::handleListPrinters));
  api.Handle("GET", "/stations", route(&Server::handleListStations));
  api.Handle("POST", "/print/receipt", route(&Server::handlePrintReceipt));
  api.Handle("GET", "/print/jobs/{id}", route(&Server::handleGetJob));
  api.Handle("GET", "/print/jobs/{id}/events", route(&Server::handleJobEvents));
  if (scale_) {
    httpserver::Router scale;
    scale_->Mount(scale);
    api.Mount("/scale", scale);
  }
  if (cardReader_) {
    httpserver::Router reader;
    cardReader_->Mount(reader);
    api.Mount("/stripe-terminal", reader);
  }
  httpserver::Router root;
  root.Mount("/api/v1", api);
  return root;
}

Status Server::Start(const Context&) {
  std::lock_guard lock(mu_);
  if (http_) return Ok();
  const Config& cfg = deps_.Cfg;
  const std::string addr = fmt::format("127.0.0.1:{}", cfg.Port);
  deps_.Logger.Info("local API server starting", {{"addr", addr}});
  httpserver::Handler handler = httpserver::Chain(
      {httpserver::LoopbackGuard(cfg.AllowedOrigins), httpserver::DefaultHeader("Content-Type", "application/json"),
       httpserver::Cors({.origins = cfg.AllowedOrigins,
                         .methods = {"GET", "POST", "OPTIONS"},
                         .headers = {"Content-Type", "Accept"},
                         .maxAgeSeconds = 300})},
      [router = router_](httpserver::Request& request, httpserver::ResponseWriter& writer) {
        router.Serve(request, writer);
      });
  auto listening = httpserver::Server::Listen({.host = "127.0.0.1",
                                               .port = static_cast<std::uint16_t>(cfg.Port),
                                               .readTimeout = cfg.ReadTimeout,
                                               .idleTimeout = cfg.ReadTimeout,
                                               .writeTimeout = cfg.WriteTimeout + kWriteMargin,
                                               .requestLimit = cfg.WriteTimeout,
                                               .maxConnections = cfg.MaxConnections},
                                              std::move(handler), clock_, deps_.Logger);
  if (!listening) {
    deps_.Logger.Error("local API server error", {{"error", listening.error()}});
    return Ok();
  }
  http_ = std::move(*listening);
  return Ok();
}

Status Server::Stop(const Context& ctx) {
  std::unique_ptr<httpserver::Server> http;
  {
    std::lock_guard lock(mu_);
    http = std::move(http_);
  }
  if (!http) return Ok();
  deps_.Logger.Info("local API server stopping");
  auto [bounded, cancel] = WithTimeout(ctx, kShutdownGrace);
  Status stopped = http->Shutdown(bounded);
  cancel();
  followers_->Stop();
  return stopped;
}

std::string Server::Addr() const {
  std::lock_guard lock(mu_);
  return http_ ? http_->Addr() : "";
}

}  // namespace qb::localapi
