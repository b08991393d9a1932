#pragma once

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/embed/file_tree.h"
#include "internal/logging/logger.h"
#include "internal/store/database.h"

namespace qb::store {

// Applies, in ascending byte order of their names, the "*.sql" files of the
// folder "migrations" in `files` that the table _migrations does not list
// yet. On a database that lists none (a new one) they all run in one
// transaction together with their records, so a failure leaves none of them.
// Otherwise each file runs as one script in its own transaction together with
// its record, so a failing file leaves no trace; the first failure stops the
// run and files applied before it stay applied.
[[nodiscard]] Status RunMigrationsFS(const Context& ctx, Database& db, const embed::FileTree& files,
                       const logging::Logger& logger = logging::Default());

// RunMigrationsFS over the migrations compiled into the program.
[[nodiscard]] Status RunMigrations(const Context& ctx, Database& db, const logging::Logger& logger = logging::Default());

}  // namespace qb::store
