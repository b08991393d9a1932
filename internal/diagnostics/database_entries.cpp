#include "internal/diagnostics/database_entries.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace qb::diagnostics {
namespace {

// Runs `sql` and formats each readable row with `format` (nothing for a row
// it cannot read). No row gives `empty`; a failure of the query, or of
// reading on, gives `failed` followed by the error instead.
template <typename FormatRow>
std::vector<std::string> QueryLines(const Context& ctx, store::Database& db, std::string_view sql,
                                    std::string_view empty, std::string_view failed, FormatRow format) {
  auto rows = db.Query(ctx, sql);
  if (!rows) return {fmt::format("{}{}", failed, rows.error().Message())};
  std::vector<std::string> lines;
  while (rows->Next()) {
    if (std::optional<std::string> line = format(*rows)) lines.push_back(std::move(*line));
  }
  // Rows that stop early must not pass for an empty table.
  if (auto ended = rows->Err(); !ended) lines.push_back(fmt::format("{}{}", failed, ended.error().Message()));
  if (lines.empty()) lines.emplace_back(empty);
  return lines;
}

}  // namespace

std::vector<std::string> IntegrityLines(const Context& ctx, store::Database& db) {
  auto result = db.QueryRow(ctx, "PRAGMA integrity_check").Get<std::string>(0);
  if (!result) return {"Integrity check: could not run"};
  return {"Integrity check: " + *result};
}

std::vector<std::string> PrinterLines(const Context& ctx, store::Database& db) {
  return QueryLines(ctx, db, "SELECT id, name, driver, status, is_default FROM printers ORDER BY name",
                    "(no printers configured)", "Error querying printers: ",
                    [](const store::Rows& row) -> std::optional<std::string> {
                      std::string id, name, driver, status;
                      bool is_default = false;
                      if (!row.Scan(id, name, driver, status, is_default)) return std::nullopt;
                      return fmt::format("{}  {}  driver={}  status={}{}", id, name, driver, status,
                                         is_default ? " [DEFAULT]" : "");
                    });
}

std::vector<std::string> RecentJobLines(const Context& ctx, store::Database& db) {
  return QueryLines(ctx, db,
                    "SELECT id, printer_id, status, attempts, created_at, updated_at FROM print_jobs "
                    "ORDER BY created_at DESC LIMIT 50",
                    "(no print jobs)", "Error querying jobs: ",
                    [](const store::Rows& row) -> std::optional<std::string> {
                      std::string id, printer_id, status, created_at, updated_at;
                      std::int64_t attempts = 0;
                      if (!row.Scan(id, printer_id, status, attempts, created_at, updated_at)) return std::nullopt;
                      return fmt::format("{}  printer={}  status={}  attempts={}  created={}  updated={}", id,
                                         printer_id, status, attempts, created_at, updated_at);
                    });
}

}  // namespace qb::diagnostics
