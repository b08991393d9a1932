/*
 * Keeps one row of preferences per staff member, written by two upserts that each name only their
 * own column and the time. Setting the mode therefore leaves the store alone and the other way
 * round, while both move updated_at. Reading reports no errors and answers with defaults instead.
 */
#include "internal/modules/auth/preferences/user_prefs_repo.h"

#include "internal/modules/auth/preferences/unix_seconds.h"

namespace qb::auth {

UserPrefs UserPrefsRepo::Get(const Context& ctx, std::string_view key) {
  UserPrefs prefs;
  if (!db_.QueryRow(ctx, "SELECT email, last_mode, last_store_id FROM user_preferences WHERE email = ?", key)
           .Scan(prefs.Email, prefs.LastMode, prefs.LastStoreID)) {
    // A fresh object, so nothing that a failed Scan may have written into prefs reaches the
    // caller.
    UserPrefs defaults;
    defaults.Email = std::string(key);
    return defaults;
  }
  return prefs;
}

Status UserPrefsRepo::SetLastMode(const Context& ctx, std::string_view key, std::string_view mode) {
  // "excluded" is the row the insert tried to add: on a conflict the mode and time are taken from
  // it, and last_store_id stays as stored.
  auto saved = db_.Exec(ctx,
                        "INSERT INTO user_preferences (email, last_mode, updated_at) VALUES (?, ?, ?) "
                        "ON CONFLICT(email) DO UPDATE SET last_mode = excluded.last_mode, "
                        "updated_at = excluded.updated_at",
                        key, mode, UnixSeconds(clock_.Now()));
  if (!saved) return Fail(saved.error());
  return Ok();
}

Status UserPrefsRepo::SetLastStore(const Context& ctx, std::string_view key, std::string_view store_id) {
  // Mirrors SetLastMode: last_mode is not named, so a new row gets the column's default and an
  // existing row keeps its value.
  auto saved = db_.Exec(ctx,
                        "INSERT INTO user_preferences (email, last_store_id, updated_at) VALUES (?, ?, ?) "
                        "ON CONFLICT(email) DO UPDATE SET last_store_id = excluded.last_store_id, "
                        "updated_at = excluded.updated_at",
                        key, store_id, UnixSeconds(clock_.Now()));
  if (!saved) return Fail(saved.error());
  return Ok();
}

}  // namespace qb::auth
