/*
 * Decides whether a sign-in survives a restart from the profile, a process-wide flag and an
 * environment variable; PersistAuthOn holds the rule and PersistAuthEnabled feeds it the current
 * values.
 */
#include "internal/modules/auth/sessions/persist.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

namespace qb::auth {
namespace {
std::atomic<bool> persist_auth_disabled{false};

constexpr std::array<std::string_view, 6> kFalseTexts = {"0", "f", "F", "FALSE", "false", "False"};
}  // namespace

void SetPersistAuthDisabled(bool disabled) { persist_auth_disabled.store(disabled); }
bool PersistAuthDisabled() { return persist_auth_disabled.load(); }

bool PersistAuthOn(std::string_view profile, bool flag_disabled, std::optional<std::string_view> env_value) {
  if (profile.empty() || flag_disabled) return false;
  // The match is exact: "fALSE", or a variable that is set but empty, leaves it on.
  return !env_value || std::ranges::find(kFalseTexts, *env_value) == kFalseTexts.end();
}

bool PersistAuthEnabled(std::string_view profile) {
  const char* env = std::getenv("QUARN_BRENK_PERSIST_AUTH");
  return PersistAuthOn(profile, PersistAuthDisabled(),
                       env == nullptr ? std::nullopt : std::optional<std::string_view>(env));
}

}  // namespace qb::auth
