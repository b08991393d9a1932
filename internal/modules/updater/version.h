#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::updater {

// A release version: "v1.4.6", "1.5.0-rc.1+abc". Build metadata after "+" is
// dropped when parsing and never compared.
struct Version {
  std::int64_t Major = 0;
  std::int64_t Minor = 0;
  std::int64_t Patch = 0;
  std::string PreRelease;  // empty when there is none
};

// An optional leading "v", MAJOR.MINOR.PATCH in decimal, then optionally
// "-label" and "+metadata".
[[nodiscard]] Result<Version> ParseVersion(std::string_view text);

// Whether `candidate` is a later release than `current`: the numbers decide
// first; with equal numbers a release beats a pre-release, and two
// pre-release labels compare as byte strings.
bool IsNewer(const Version& candidate, const Version& current);

// Development builds ("dev", "0.0.0...", "...-dirty", "...-rc.dev") never
// update themselves.
bool IsDevBuild(std::string_view version);

}  // namespace qb::updater
