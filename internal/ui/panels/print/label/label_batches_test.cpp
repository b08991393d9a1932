/*
 * Checks how a batch is turned into display text, how a time point becomes a draft batch number,
 * and how a service reply becomes the locally kept record. The draft number follows the local
 * date, so its test sets TZ through a scoped environment before each call and expects a different
 * day per zone.
 */
#include "internal/ui/panels/print/label/label_batches.h"

#include <gtest/gtest.h>

#include <regex>

#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/testsupport/testsupport.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono;

TEST(LabelBatchesTest, ItemTextShowsTheExpiryOnlyWhenThereIsOne) {
  EXPECT_EQ(batchItemText({.BatchNumber = "B-1", .ExpiryDate = "2027-03-01"}), "B-1 (exp: 2027-03-01)");
  EXPECT_EQ(batchItemText({.BatchNumber = "B-2"}), "B-2");
}

TEST(LabelBatchesTest, DraftNumberIsTheLocalDateAndFourDigitsOfTheNanoseconds) {
  // The time is 23:00:01 plus 42 ns. The full second drops out of the sub-second part, which
  // leaves 42, padded to 0042.
  const sys_time<nanoseconds> at = sys_days{year{2027} / 3 / 5} + hours(23) + nanoseconds(1'000'000'042);
  struct Case {
    const char* zone;
    const char* number;
  };
  // 23:00 UTC is the next morning at UTC+14.
  for (const Case& c : {Case{"UTC", "E-270305-0042"}, Case{"Pacific/Kiritimati", "E-270306-0042"}}) {
    SCOPED_TRACE(c.zone);
    testsupport::ScopedEnv env;
    env.Set("TZ", c.zone);
    EXPECT_EQ(draftBatchNumber(time_point_cast<system_clock::duration>(at)), c.number);
  }
  // The running clock gives no fixed number, so the test checks the shape alone.
  const std::string now = draftBatchNumber(system_clock::now());
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(E-\d{6}-\d{4})"))) << now;
}

TEST(LabelBatchesTest, AReplyBecomesTheKeptBatch) {
  connect::ApiBatch reply{.ID = "b-9",
                          .BatchNumber = "E-270305-0042",
                          .BatchType = "adhoc",
                          .MaterialID = std::nullopt,
                          .MaterialName = std::nullopt,
                          .ProductID = 7,
                          .ProductName = "Honey",
                          .Status = "available",
                          .ExpiryDate = std::nullopt};
  const connect::LocalBatch kept = batchFromReply(reply);
  EXPECT_EQ(kept.ID, "b-9");
  EXPECT_EQ(kept.BatchNumber, "E-270305-0042");
  EXPECT_EQ(kept.BatchType, "adhoc");
  EXPECT_EQ(kept.ProductID, 7);
  EXPECT_EQ(kept.ProductName, "Honey");
  EXPECT_FALSE(kept.MaterialID);
  EXPECT_EQ(kept.Status, "available");
  // An absent expiry in the reply turns into empty text, not an absent value.
  EXPECT_EQ(kept.ExpiryDate, "");
}

}  // namespace
}  // namespace qb::print_panels
