/*
 * Reads and writes single rows of the settings table by key, with values bound as parameters.
 */
#include "internal/ui/shell/window/settings_rows.h"

namespace qb::shell {

std::optional<std::string> SettingsRows::Read(std::string_view key) {
  std::string value;
  // A missing row and a failed query both make Scan fail, so callers cannot tell them apart.
  if (!db_.QueryRow(Context::Background(), "SELECT value FROM settings WHERE key = ?", key).Scan(value)) {
    return std::nullopt;
  }
  return value;
}

Status SettingsRows::Write(std::string_view key, std::string_view value) {
  // datetime('now') is evaluated by SQLite and gives UTC.
  auto written = db_.Exec(Context::Background(),
                          "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now'))",
                          key, value);
  if (!written) return Fail(written.error());
  return Ok();
}

}  // namespace qb::shell
