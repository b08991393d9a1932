/*
 * Builds the test receipt for a fixed instant under three TZ settings, and checks its date text,
 * its own validation and its four line items.
 */
#include "internal/modules/print/testprint/test_receipt.h"

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.h"

namespace qb::print::testprint {
namespace {

using namespace std::chrono;

TEST(TestReceiptTest, IsAValidReceiptDatedInTheMachinesZone) {
  // Midnight UTC at New Year plus 500 ms: New York, five hours behind, is still in 2024, and no
  // expected text shows the half second.
  const auto now = sys_days(2025y / January / 1) + 500ms;
  const std::pair<const char*, const char*> cases[] = {
      {"Africa/Lagos", "2025-01-01T01:00:00+01:00"},
      {"America/New_York", "2024-12-31T19:00:00-05:00"},
      {"UTC", "2025-01-01T00:00:00Z"},
  };
  for (const auto& [zone, want] : cases) {
    testsupport::ScopedEnv env;
    env.Set("TZ", zone);
    const ReceiptPayload receipt = TestReceiptPayload(now);
    EXPECT_EQ(receipt.OrderDate, want) << zone;
    EXPECT_TRUE(receipt.Validate()) << receipt.Validate().error().Message();
    ASSERT_EQ(receipt.LineItems.size(), 4u);
    EXPECT_EQ(receipt.LineItems[1].Options, (std::vector<std::string>{"Extra pepper", "No onions"}));
  }
}

}  // namespace
}  // namespace qb::print::testprint
