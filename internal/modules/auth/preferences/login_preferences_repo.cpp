/*
 * Keeps one normalised country code under a fixed key of the settings table and checks that it is
 * supported on reading as well as on writing. The check on reading covers a row that was changed
 * by other means or whose country has since left the supported list.
 */
#include "internal/modules/auth/preferences/login_preferences_repo.h"

#include "internal/modules/auth/identifiers/phone_countries.h"

namespace qb::auth {
namespace {
constexpr std::string_view kLoginCountryKey = "auth.login_country";
}  // namespace

const Error ErrUnsupportedPhoneCountry = Error::Sentinel("unsupported phone country");

std::string LoginPreferencesRepo::Country(const Context& ctx) {
  if (db_ == nullptr) return {};
  std::string value;
  if (!db_->QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", kLoginCountryKey).Scan(value)) return {};
  std::string code = NormalizeCountryCode(value);
  return IsSupportedPhoneCountry(code) ? code : std::string();
}

Status LoginPreferencesRepo::SetCountry(const Context& ctx, std::string_view code) {
  // Returns before the code is checked, so without a database even an unsupported one succeeds.
  if (db_ == nullptr) return Ok();
  const std::string normalized = NormalizeCountryCode(code);
  // Checked in its normalised form, so "gb " passes and is stored as "GB".
  if (!IsSupportedPhoneCountry(normalized)) return Fail(ErrUnsupportedPhoneCountry);
  auto saved = db_->Exec(ctx,
                         "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now'))",
                         kLoginCountryKey, normalized);
  if (!saved) return Fail(saved.error());
  return Ok();
}

}  // namespace qb::auth
