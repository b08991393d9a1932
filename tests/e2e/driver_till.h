#pragma once

#include <memory>
#include <string>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/real_clock.h"
#include "internal/httpx/client.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

// What the end-to-end drivers run on, as the program builds it: the database
// file opened and migrated, the real clock, and the REST client of the
// backend over the device credentials kept in that file.
namespace qb::e2e {

struct DriverTill {
  std::shared_ptr<store::SQLiteStore> db;
  std::shared_ptr<clock::RealClock> clock;
  std::shared_ptr<connect::APIClient> client;
};

// Fails with "open database: <cause>" or "migrate: <cause>".
inline Result<DriverTill> OpenDriverTill(const Context& ctx, const std::string& backend, const std::string& db_path,
                                         std::shared_ptr<platform::KeyStore> keys, const logging::Logger& logger) {
  auto opened = store::Open(db_path, logger);
  if (!opened) return FailWrap(opened.error(), "open database");
  DriverTill till;
  till.db = std::move(*opened);
  till.clock = std::make_shared<clock::RealClock>();
  if (auto migrated = store::RunMigrations(ctx, till.db->DB(), logger); !migrated) {
    return FailWrap(migrated.error(), "migrate");
  }
  auto device_credentials = std::make_shared<connect::AuthStore>(
      till.db, std::make_shared<protect::Protector>(std::move(keys), "device-credentials"), till.clock);
  till.client = std::make_shared<connect::APIClient>(backend, device_credentials, logger, "0.0.0-e2e",
                                                     httpx::NewClient(), till.clock);
  return till;
}

}  // namespace qb::e2e
