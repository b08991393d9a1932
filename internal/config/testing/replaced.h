#pragma once

// A helper for the configuration tests that compare whole files.

#include <gtest/gtest.h>

#include <string>

namespace qb::config::testing {

// The text with the first occurrence of `from` replaced (a failed lookup
// fails the test).
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace qb::config::testing
