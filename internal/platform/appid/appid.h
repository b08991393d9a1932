#pragma once

#include <string>

// The instance profile and every per-profile name formed from it.
namespace qb::appid {

// The profile from QUARN_BRENK_PROFILE, normalised; "" is production.
// Read afresh on every call.
std::string Profile();
// "quarn-brenk" or "quarn-brenk-<profile>".
std::string Slug();
// "QuarnBrenk" or "QuarnBrenk-<profile>".
std::string Dir();

// Normalises a raw profile value (exposed for tests).
std::string NormaliseProfile(const std::string& raw);

// The user's home directory ($HOME, else the password database); "" when unknown.
std::string HomeDir();
// <home>/Library/Application Support/<Dir>; relative to the working
// directory when the home directory is unknown.
std::string DataDir();

}  // namespace qb::appid
