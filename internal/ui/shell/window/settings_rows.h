#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/store/querier.h"

namespace qb::shell {

// The stored theme mode, "light" or "dark".
inline constexpr std::string_view kThemeSettingKey = "ui.theme";

// The shell's own device-local choices in the settings table: the window's
// size and maximised state, and the theme. Each call is one statement;
// callers keep them off the UI thread.
class SettingsRows {
 public:
  explicit SettingsRows(store::Querier& db) : db_(db) {}

  // None when the row is missing or cannot be read.
  std::optional<std::string> Read(std::string_view key);
  // Insert or replace, stamping the row with the current time.
  [[nodiscard]] Status Write(std::string_view key, std::string_view value);

 private:
  store::Querier& db_;
};

}  // namespace qb::shell
