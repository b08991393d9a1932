/*
 * Builds the window's local API server from its settings and the objects it serves, and wraps it
 * for the window to start and stop. The back office origin from the configuration ends up in the
 * settings' list of allowed origins. Building the server and starting it are separate steps,
 * joined only by the reference that the service control keeps.
 */
#include "internal/ui/compose/local_api.h"

#include "internal/config/provider.h"
#include "internal/modules/connect/client/back_office.h"
#include "internal/modules/connect/module.h"
#include "internal/ui/compose/print_pipeline.h"

namespace qb::compose {
std::vector<std::string> LocalAPIOrigins(const config::Provider& cfg) {
  // Trailing slashes go because a browser's Origin header has none.
  std::string origin = connect::ConfiguredBackOfficeOrigin(cfg.GetString(connect::kBackOfficeOriginKey));
  while (origin.ends_with('/')) origin.pop_back();
  std::vector<std::string> origins = {"http://localhost:*"};
  const std::size_t scheme_end = origin.find("://");
  // An empty origin, or one without a scheme, leaves localhost alone on the list.
  if (scheme_end == std::string::npos) return origins;
  origins.push_back(origin);
  // For https, scheme_end is 5, so the first 8 characters are kept and "*." lands just before the
  // host.
  origins.push_back(origin.substr(0, scheme_end + 3) + "*." + origin.substr(scheme_end + 3));
  return origins;
}

localapi::Config WindowLocalAPIConfig(const config::Provider& cfg) {
  return {.Enabled = true,
          .Port = 21321,
          .ReadTimeout = std::chrono::seconds(30),
          .WriteTimeout = std::chrono::seconds(60),
          .AllowedOrigins = LocalAPIOrigins(cfg)};
}

std::unique_ptr<localapi::Server> NewWindowLocalAPI(const PrintPipeline& print,
                                                    const std::shared_ptr<connect::Module>& connect,
                                                    std::shared_ptr<const store::DamageReport> damage,
                                                    localapi::Config cfg, logging::Logger logger, std::string version,
                                                    clock::Clock& clock) {
  return localapi::NewServer({.Spooler = print.ReceiptSpooler(),
                              .Printers = print.Printers(),
                              .Stations = connect ? connect->StationSync() : nullptr,
                              .Connection = connect ? connect->WSClient() : nullptr,
                              .DatabaseDamage = std::move(damage),
                              .Logger = std::move(logger),
                              .Cfg = std::move(cfg),
                              .Version = std::move(version)},
                             clock);
}

// Both callbacks hold the server by reference, so it must outlive the returned control. Stop gets
// a background context, not the one Start was given, so it does not depend on that one still being
// live.
shell::ServiceControl LocalAPIService(localapi::Server& server) {
  return {[&server](const Context& ctx) { (void)server.Start(ctx); },
          [&server] { (void)server.Stop(Context::Background()); }};
}

}  // namespace qb::compose
