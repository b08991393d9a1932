#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

namespace qb::store::testing {

// The database at `path` (which must not exist yet), opened, with every
// migration run. The tests of one process start from one migrated database
// copied for each: migrating anew for each of some hundreds of scenes was a
// fourth of a gallery check's time.
[[nodiscard]] inline Result<std::unique_ptr<SQLiteStore>> OpenMigratedCopy(const std::filesystem::path& path) {
  struct Template {
    Result<std::filesystem::path> path;
    ~Template() {
      std::error_code ec;
      if (path) std::filesystem::remove_all(path->parent_path(), ec);
    }
  };
  static const Template made{[]() -> Result<std::filesystem::path> {
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "qb-migrated-db-XXXXXX").string();
    if (ec || ::mkdtemp(folder.data()) == nullptr) return Fail("migrated database folder: cannot be made");
    const std::filesystem::path file = std::filesystem::path(folder) / "brenk.db";
    auto opened = Open(file.string(), logging::Discard());
    if (!opened) return FailWrap(opened.error(), "open database");
    if (auto migrated = RunMigrations(Context::Background(), (*opened)->DB(), logging::Discard()); !migrated) {
      return FailWrap(migrated.error(), "migrate");
    }
    // Closed, so that the file holds all of it.
    opened->reset();
    return file;
  }()};
  if (!made.path) return Fail(made.path.error());
  std::error_code ec;
  if (!std::filesystem::copy_file(*made.path, path, ec)) {
    return Fail("migrated database: cannot be copied: " + ec.message());
  }
  auto opened = Open(path.string(), logging::Discard());
  if (!opened) return FailWrap(opened.error(), "open database");
  return opened;
}

}  // namespace qb::store::testing
