/*
 * Writes the sign-in as one protected JSON record in the settings table and reads it back. Save
 * takes a snapshot of the state, encodes it, protects the text and only then opens a transaction.
 * Restore goes the other way and hands the decoded credentials to AuthState::Commit, which
 * notifies. The profile travels inside the record, so one profile does not pick up another's
 * sign-in. Without a database, Save and Clear do nothing and Restore returns false.
 */
#include "internal/modules/auth/sessions/dev_session_store.h"

#include <nlohmann/json.hpp>

#include "internal/modules/auth/sessions/user_info_json.h"
#include "internal/protect/protector.h"
#include "internal/store/errors.h"
#include "internal/store/store.h"
#include "internal/timetext/timetext.h"

namespace qb::auth {
namespace {

struct SavedSession {
  std::string profile;
  AuthState::Credentials credentials;
};

std::string Encode(const AuthState::Credentials& fields, std::string_view profile, clock::SystemTime now) {
  nlohmann::ordered_json record;
  record["profile"] = profile;
  record["firebase_token"] = fields.id_token;
  record["firebase_refresh_token"] = fields.refresh_token;
  // A missing expiry is written as the default time, and Decode turns that value back into no
  // expiry.
  record["firebase_token_expires_at"] =
      timetext::FormatRFC3339Nano(fields.expires_at.value_or(clock::SystemTime{}));
  record["firebase_uid"] = fields.uid;
  record["session_token"] = fields.session_token;
  // Goes through plain json because the to_json overloads for these records take nlohmann::json,
  // not ordered_json.
  record["user"] = fields.user ? nlohmann::ordered_json(nlohmann::json(*fields.user)) : nullptr;
  record["store"] = fields.store ? nlohmann::ordered_json(nlohmann::json(*fields.store)) : nullptr;
  record["saved_at"] = timetext::FormatRFC3339Nano(now);
  return record.dump();
}

// Missing text keys fall back to empty, while a text key holding null or another type throws and
// comes out as a failed Result through the catch.
Result<SavedSession> Decode(const std::string& text) {
  try {
    const auto record = nlohmann::json::parse(text);
    SavedSession saved;
    saved.profile = record.value("profile", "");
    AuthState::Credentials& fields = saved.credentials;
    fields.id_token = record.value("firebase_token", "");
    fields.refresh_token = record.value("firebase_refresh_token", "");
    fields.uid = record.value("firebase_uid", "");
    fields.session_token = record.value("session_token", "");
    if (auto expires = record.value("firebase_token_expires_at", ""); !expires.empty()) {
      auto parsed = timetext::ParseRFC3339(expires);
      if (!parsed) return FailWrap(parsed.error(), "firebase_token_expires_at");
      if (*parsed != clock::SystemTime{}) fields.expires_at = *parsed;
    }
    if (auto user = record.find("user"); user != record.end() && !user->is_null()) fields.user = user->get<UserInfo>();
    if (auto store = record.find("store"); store != record.end() && !store->is_null()) {
      fields.store = store->get<StoreInfo>();
    }
    // Derived rather than stored: a record with a user but no store comes back with its tokens,
    // yet not signed in.
    fields.authenticated = fields.user.has_value() && fields.store.has_value();
    return saved;
  } catch (const nlohmann::json::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace

DevSessionStore::DevSessionStore(std::shared_ptr<store::Store> db, std::shared_ptr<protect::Protector> protector,
                                 std::shared_ptr<clock::Clock> clock, logging::Logger logger)
    : db_(std::move(db)), protector_(std::move(protector)), clock_(std::move(clock)), logger_(std::move(logger)) {}

void DevSessionStore::Save(const Context& ctx, const AuthState& state, std::string_view profile) {
  if (!db_) return;
  const AuthState::Credentials fields = state.Snapshot();
  // A signed-out state lands here too, since AuthState::Clear empties the refresh token, so saving
  // after a sign-out also removes the row.
  if (fields.refresh_token.empty()) {
    Clear(ctx);
    return;
  }
  std::string record;
  // dump throws on text that is not valid UTF-8; the row from an earlier save then stays as it
  // was.
  try {
    record = Encode(fields, profile, clock_->Now());
  } catch (const nlohmann::json::exception& e) {
    logger_.Warn("dev auth session: marshal failed", {{"error", std::string(e.what())}});
    return;
  }
  auto sealed = protector_->Protect(record);
  if (!sealed) {
    logger_.Warn("dev auth session: save failed", {{"error", sealed.error()}});
    return;
  }
  Status saved = db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    // Replacing relies on key being unique in settings; otherwise rows would pile up.
    auto written = tx.Exec(ctx,
                           "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now'))",
                           kDevSessionKey, *sealed);
    if (!written) return Fail(written.error());
    return Ok();
  });
  if (!saved) logger_.Warn("dev auth session: save failed", {{"error", saved.error()}});
}

void DevSessionStore::Clear(const Context& ctx) {
  if (!db_) return;
  Status cleared = db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    auto deleted = tx.Exec(ctx, "DELETE FROM settings WHERE key = ?", kDevSessionKey);
    if (!deleted) return Fail(deleted.error());
    return Ok();
  });
  if (!cleared) logger_.Warn("dev auth session: clear failed", {{"error", cleared.error()}});
}

bool DevSessionStore::Restore(const Context& ctx, AuthState& state, std::string_view profile) {
  if (!db_) return false;
  std::string stored;
  Status read = db_->QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", kDevSessionKey).Scan(stored);
  if (!read) {
    // Finding no row just means that nothing was kept, so it is not logged. Other read errors
    // leave the row in place, unlike the decode failures below.
    if (!Is(read.error(), store::ErrNoRows)) logger_.Warn("dev auth session: read failed", {{"error", read.error()}});
    return false;
  }
  auto saved = [&]() -> Result<SavedSession> {
    // Only ever written protected: a plain value is no kept sign-in.
    if (!stored.starts_with(protect::kTag)) return Fail("value is not in protected form");
    auto plain = protector_->Reveal(stored);
    if (!plain) return Fail(plain.error());
    return Decode(*plain);
  }();
  if (!saved) {
    logger_.Warn("dev auth session: corrupt row, discarding", {{"error", saved.error()}});
    Clear(ctx);
    return false;
  }
  // Can be checked only after decoding, because the profile sits inside the protected text.
  if (saved->profile != profile || saved->credentials.refresh_token.empty()) {
    Clear(ctx);
    return false;
  }
  // Moving out of saved works because Commit runs the update once. The whole set of credentials is
  // replaced, so nothing of an earlier sign-in remains among them.
  return state.Commit([&](AuthState::Credentials& fields) {
    fields = std::move(saved->credentials);
    return true;
  });
}

}  // namespace qb::auth
