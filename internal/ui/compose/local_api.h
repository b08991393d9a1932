#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/localapi/server.h"
#include "internal/logging/logger.h"
#include "internal/ui/shell/window/lifecycle.h"

namespace qb::config {
class Provider;
}
namespace qb::connect {
class Module;
}
namespace qb::store {
class DamageReport;
}

namespace qb::compose {

class PrintPipeline;

// The web origins that may use the local API: any port of localhost, and
// the back office ("incoming_orders.backoffice_origin") with its subdomains.
std::vector<std::string> LocalAPIOrigins(const config::Provider& cfg);

// The window's settings of the local API: port 21321, 30 s to read a
// request, 60 s to answer it, and LocalAPIOrigins.
localapi::Config WindowLocalAPIConfig(const config::Provider& cfg);

// The local API over the window's print objects, the cloud link (which
// may be absent: no stations then, and never connected) and the report of
// damage to the database (absent: health says nothing of it). Starts nothing.
std::unique_ptr<localapi::Server> NewWindowLocalAPI(const PrintPipeline& print,
                                                    const std::shared_ptr<connect::Module>& connect,
                                                    std::shared_ptr<const store::DamageReport> damage,
                                                    localapi::Config cfg, logging::Logger logger, std::string version,
                                                    clock::Clock& clock);

// How the window starts and stops it.
shell::ServiceControl LocalAPIService(localapi::Server& server);

}  // namespace qb::compose
