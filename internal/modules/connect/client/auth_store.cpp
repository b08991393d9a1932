/*
 * Keeps the paired device's credentials in a database table and in memory, with the tokens passing
 * through the protector on their way in and out. Load fills the memory at first need and is served
 * from it afterwards; the writing methods change the database first and the memory only once that
 * has succeeded, so a failed write leaves the cached copy as it was. One shared mutex guards the
 * cached copy and the remembered absence: writers and the filling read hold it alone, while
 * lookups of the cached copy share it.
 */
#include "internal/modules/connect/client/auth_store.h"

#include <mutex>

#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {

const Error ErrDeviceNotPaired = Error::Sentinel("device is not paired");

namespace {

// A stored time that does not read is the zero time: an unreadable expiry
// then counts as expiring, and the next device request renews it.
clock::SystemTime ParseStoredTime(const std::optional<std::string>& text) {
  if (!text) return {};
  auto parsed = timetext::ParseRFC3339(*text);
  return parsed ? *parsed : clock::SystemTime{};
}

}  // namespace

bool ExpiresWithin(const clock::Clock& clock, clock::SystemTime t, clock::Duration d) {
  // The comparison is strict: with 300 s asked, an expiry 299 s away counts as within, one exactly
  // 300 s away does not.
  return clock.Now() + std::chrono::duration_cast<clock::SystemTime::duration>(d) > t;
}

AuthStore::AuthStore(std::shared_ptr<store::Store> db, std::shared_ptr<protect::Protector> protector,
                     std::shared_ptr<clock::Clock> clock)
    : db_(std::move(db)), protector_(std::move(protector)), clock_(std::move(clock)) {}

Status AuthStore::Save(const Context& ctx, const AuthCredentials& credentials) {
  // Held until the memory is updated, so that no Load can read the row and cache it between the
  // write and the new cached copy.
  std::unique_lock lock(mu_);
  // Both tokens are protected before the transaction starts, so a failure here leaves the stored
  // pairing untouched.
  auto access = protector_->Protect(credentials.AccessToken);
  if (!access) return Fail(access.error());
  auto refresh = protector_->Protect(credentials.RefreshToken);
  if (!refresh) return Fail(refresh.error());
  // Delete and insert share one transaction, so the old pairing is not given up without the new
  // one in its place.
  auto saved = db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    if (auto cleared = tx.Exec(ctx, "DELETE FROM brenk_auth"); !cleared) return Fail(cleared.error());
    auto inserted = tx.Exec(ctx,
                            "INSERT INTO brenk_auth (device_id, store_id, access_token, refresh_token, expires_at, "
                            "paired_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, datetime('now'))",
                            credentials.DeviceID, credentials.StoreID, *access, *refresh,
                            timetext::FormatRFC3339(credentials.ExpiresAt),
                            timetext::FormatRFC3339(credentials.PairedAt));
    if (!inserted) return Fail(inserted.error());
    return Ok();
  });
  if (!saved) return saved;
  cached_ = credentials;
  knownUnpaired_ = false;
  return Ok();
}

Result<AuthCredentials> AuthStore::Load(const Context& ctx) {
  {
    // The shared lock ends with this block: a shared_mutex cannot be upgraded, and asking for the
    // exclusive lock while still holding the shared one would block the thread on itself.
    std::shared_lock lock(mu_);
    if (cached_) return *cached_;
  }
  std::unique_lock lock(mu_);
  // Looked at again because another thread may have filled the memory between the two locks.
  if (cached_) return *cached_;
  if (knownUnpaired_) return Fail(ErrDeviceNotPaired);
  auto loaded = ReadRow(ctx);
  if (!loaded) {
    // Only a missing row is remembered. A failed query or a token that cannot be revealed is tried
    // again at the next Load.
    knownUnpaired_ = Is(loaded.error(), ErrDeviceNotPaired);
    return loaded;
  }
  cached_ = *loaded;
  return *cached_;
}

Result<AuthCredentials> AuthStore::ReadRow(const Context& ctx) {
  AuthCredentials credentials;
  std::string access, refresh;
  std::optional<std::string> expires_at, paired_at;
  // The times are read as optionals because a row may hold no value for them; both then become the
  // zero time.
  auto read = db_->QueryRow(ctx,
                            "SELECT device_id, store_id, access_token, refresh_token, expires_at, paired_at "
                            "FROM brenk_auth ORDER BY id DESC LIMIT 1")
                  .Scan(credentials.DeviceID, credentials.StoreID, access, refresh, expires_at, paired_at);
  if (!read) {
    if (Is(read.error(), store::ErrNoRows)) return Fail(ErrDeviceNotPaired);
    return Fail(read.error());
  }
  auto access_plain = protector_->Reveal(access);
  if (!access_plain) return FailWrap(access_plain.error(), "read access token");
  auto refresh_plain = protector_->Reveal(refresh);
  if (!refresh_plain) return FailWrap(refresh_plain.error(), "read refresh token");
  credentials.AccessToken = std::move(*access_plain);
  credentials.RefreshToken = std::move(*refresh_plain);
  credentials.ExpiresAt = ParseStoredTime(expires_at);
  credentials.PairedAt = ParseStoredTime(paired_at);
  return credentials;
}

Status AuthStore::UpdateTokens(const Context& ctx, const std::string& access_token, const std::string& refresh_token,
                               clock::SystemTime expires_at) {
  std::unique_lock lock(mu_);
  auto access = protector_->Protect(access_token);
  if (!access) return Fail(access.error());
  auto refresh = protector_->Protect(refresh_token);
  if (!refresh) return Fail(refresh.error());
  // Without a WHERE the statement renews whatever row there is, and on an empty table it changes
  // nothing and still succeeds.
  auto updated = db_->Exec(ctx,
                           "UPDATE brenk_auth SET access_token = ?, refresh_token = ?, expires_at = ?, "
                           "updated_at = datetime('now')",
                           *access, *refresh, timetext::FormatRFC3339(expires_at));
  if (!updated) return Fail(updated.error());
  // The memory may be empty although a row exists, when nothing has been loaded yet; the next Load
  // then reads the renewed row.
  if (cached_) {
    cached_->AccessToken = access_token;
    cached_->RefreshToken = refresh_token;
    cached_->ExpiresAt = expires_at;
  }
  return Ok();
}

Status AuthStore::Clear(const Context& ctx) {
  std::unique_lock lock(mu_);
  if (auto cleared = db_->Exec(ctx, "DELETE FROM brenk_auth"); !cleared) return Fail(cleared.error());
  cached_.reset();
  // The absence is certain now, so the next Load answers without a query.
  knownUnpaired_ = true;
  return Ok();
}

bool AuthStore::IsTokenExpiring(clock::Duration d) const {
  // Before the first Load or Save this reports true even when the database holds a token that is
  // good for hours.
  std::shared_lock lock(mu_);
  return !cached_ || ExpiresWithin(*clock_, cached_->ExpiresAt, d);
}

}  // namespace qb::connect
