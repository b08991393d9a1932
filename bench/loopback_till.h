#pragma once

// What the benchmarks' tills stand on: a migrated database file in a private
// folder, the device credentials store over it on a fake clock, and the REST
// client of a loopback backend.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "internal/clock/fake_clock.h"
#include "internal/httpx/client.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

namespace qb::bench {

struct LoopbackTill {
  std::shared_ptr<store::SQLiteStore> db;
  std::shared_ptr<clock::FakeClock> clock;
  std::shared_ptr<connect::AuthStore> auth;
  std::shared_ptr<connect::APIClient> client;
};

// "brenk.db" in `dir`, migrated.
inline LoopbackTill NewLoopbackTill(const Context& ctx, const std::filesystem::path& dir, const std::string& base_url) {
  LoopbackTill till;
  till.db = store::Open((dir / "brenk.db").string(), logging::Discard()).value();
  (void)store::RunMigrations(ctx, till.db->DB(), logging::Discard()).value();
  auto protector = std::make_shared<protect::Protector>(platform::NewFileKeyStore(dir / "keys"), "device-credentials");
  till.clock = std::make_shared<clock::FakeClock>(std::chrono::system_clock::now());
  till.auth = std::make_shared<connect::AuthStore>(till.db, protector, till.clock);
  till.client =
      std::make_shared<connect::APIClient>(base_url, till.auth, logging::Discard(), "1.0", httpx::NewClient(), till.clock);
  return till;
}

}  // namespace qb::bench
