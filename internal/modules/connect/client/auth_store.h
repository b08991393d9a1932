#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/protect/protector.h"
#include "internal/store/store.h"

namespace qb::connect {

// "device is not paired": Load on a database without credentials.
extern const Error ErrDeviceNotPaired;

// The paired device's identity and tokens.
struct AuthCredentials {
  std::string DeviceID;
  std::string StoreID;
  std::string AccessToken;
  std::string RefreshToken;
  clock::SystemTime ExpiresAt{};
  clock::SystemTime PairedAt{};
};

// Whether `t` lies within `d` from now (now + d is after t).
bool ExpiresWithin(const clock::Clock& clock, clock::SystemTime t, clock::Duration d);

// The device's credentials in the one row of `brenk_auth`, with an in-memory
// copy that every reader is served from; the absence of credentials, once
// read, is remembered too until Save, so that a frequent reader (the
// window's health light) never waits for the database. The tokens are
// stored only in protected form and never logged.
class AuthStore {
 public:
  AuthStore(std::shared_ptr<store::Store> db, std::shared_ptr<protect::Protector> protector,
            std::shared_ptr<clock::Clock> clock);

  // Replaces whatever was stored.
  [[nodiscard]] Status Save(const Context& ctx, const AuthCredentials& credentials);
  // A copy of the credentials; ErrDeviceNotPaired when there are none.
  [[nodiscard]] Result<AuthCredentials> Load(const Context& ctx);
  // Renews the tokens in place; succeeds and stores nothing when unpaired.
  [[nodiscard]] Status UpdateTokens(const Context& ctx, const std::string& access_token,
                                    const std::string& refresh_token, clock::SystemTime expires_at);
  [[nodiscard]] Status Clear(const Context& ctx);
  // True when no credentials are held in memory or the held token expires
  // within `d`. Never reads the database.
  bool IsTokenExpiring(clock::Duration d) const;

 private:
  Result<AuthCredentials> ReadRow(const Context& ctx);

  std::shared_ptr<store::Store> db_;
  std::shared_ptr<protect::Protector> protector_;
  std::shared_ptr<clock::Clock> clock_;
  mutable std::shared_mutex mu_;
  std::optional<AuthCredentials> cached_;
  bool knownUnpaired_ = false;
};

}  // namespace qb::connect
