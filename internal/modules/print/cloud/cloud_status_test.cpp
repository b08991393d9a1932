/*
 * Checks the state mapping against its twelve table entries and four states that must give an
 * empty status.
 */
#include "internal/modules/print/cloud/cloud_status.h"

#include <gtest/gtest.h>

namespace qb::print {
namespace {

TEST(CloudStatusForState, MapsEveryLocalStateToTheBackendsVocabulary) {
  // SKIPPED, Completed and HELD show that letter case does not matter; the last row holds the
  // states without a status.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"printed", "printed"},   {"SKIPPED", "printed"},    {"synced", "printed"},     {"Completed", "printed"},
      {"submitted", "printed"}, {"processing", "printed"}, {"submitting", "printed"}, {"failed", "failed"},
      {"unconfirmed", "failed"}, {"retrying", "retrying"}, {"HELD", "retrying"},      {"cancelled", "cancelled"},
      {"queued", ""},           {"rendering", ""},         {"printing", ""},          {"", ""},
  };
  for (const auto& [state, reported] : cases) EXPECT_EQ(CloudStatusForState(state), reported) << state;
}

}  // namespace
}  // namespace qb::print
