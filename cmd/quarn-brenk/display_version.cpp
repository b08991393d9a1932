/*
 * Builds the version text for display, adding a shortened commit when there is a usable one.
 */
#include "cmd/quarn-brenk/display_version.h"

#include <fmt/format.h>

namespace qb::cli {
namespace {

constexpr std::size_t kShortCommit = 7;

}  // namespace

std::string DisplayVersion(std::string_view version, std::string_view commit) {
  // The word "unknown" has exactly seven characters, so the length check alone would let it
  // through.
  if (commit == "unknown" || commit.size() < kShortCommit) return std::string(version);
  return fmt::format("{} ({})", version, commit.substr(0, kShortCommit));
}

}  // namespace qb::cli
