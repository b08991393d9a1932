#pragma once

#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/store/database.h"

// The database's part of the diagnostics archive. Nothing here fails: a
// query that cannot run becomes a line saying so, and unreadable rows are
// left out, so support always gets the entry.
namespace qb::diagnostics {

// "Integrity check: " and the first row of PRAGMA integrity_check, or
// "Integrity check: could not run".
std::vector<std::string> IntegrityLines(const Context& ctx, store::Database& db);

// One line per configured printer, by name: ID, name, driver, status and
// " [DEFAULT]" for a default printer.
std::vector<std::string> PrinterLines(const Context& ctx, store::Database& db);

// One line per label print job, the 50 newest first.
std::vector<std::string> RecentJobLines(const Context& ctx, store::Database& db);

}  // namespace qb::diagnostics
