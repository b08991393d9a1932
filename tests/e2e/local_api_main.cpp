// The window's local API on its own, for shell tests with curl: the print
// objects over a migrated database in a folder, and the server built by the
// composition's own function on an ephemeral port, which is written to a
// file. Runs until SIGINT or SIGTERM. The spooler's workers do not run, so
// posted receipts stay queued.
//
//   qb-local-api DATA_DIR PORT_FILE

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "internal/clock/real_clock.h"
#include "internal/config/load.h"
#include "internal/events/in_memory_bus.h"
#include "internal/localapi/server.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/compose/local_api.h"
#include "internal/ui/compose/print_pipeline.h"

int main(int argc, char** argv) {
  using namespace qb;
  if (argc != 3) {
    std::fprintf(stderr, "usage: qb-local-api DATA_DIR PORT_FILE\n");
    return 2;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const logging::Logger logger = logging::Default();
  auto opened = store::Open(std::string(argv[1]) + "/brenk.db", logger);
  if (!opened) {
    std::fprintf(stderr, "open store: %s\n", opened.error().Message().c_str());
    return 1;
  }
  std::shared_ptr<store::SQLiteStore> db = std::move(*opened);
  if (auto migrated = store::RunMigrations(Context::Background(), db->DB(), logger); !migrated) {
    std::fprintf(stderr, "migrate: %s\n", migrated.error().Message().c_str());
    return 1;
  }
  auto cfg = config::Load(logger);
  if (!cfg) {
    std::fprintf(stderr, "config: %s\n", cfg.error().Message().c_str());
    return 1;
  }
  auto bus = events::NewInMemoryBus(1, 100, logger);
  compose::PrintPipeline print({.Store = db, .EventBus = bus, .Config = *cfg, .Logger = logger});
  clock::RealClock clock;
  localapi::Config api_cfg = compose::WindowLocalAPIConfig(**cfg);
  api_cfg.Port = 0;
  auto api = compose::NewWindowLocalAPI(print, nullptr, db->DamageChecks().Report(), std::move(api_cfg), logger, "0.0.0-e2e",
                                        clock);
  (void)api->Start(Context::Background());
  const std::string addr = api->Addr();
  if (addr.empty()) return 1;
  std::ofstream(argv[2]) << addr.substr(addr.rfind(':') + 1) << "\n";

  int received = 0;
  sigwait(&stop_signals, &received);
  return api->Stop(Context::Background()) ? 0 : 1;
}
