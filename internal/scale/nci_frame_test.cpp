/*
 * Checks frame parsing, which weights the mock driver calls settled, and the JSON form of a
 * reading. The parser runs over one table in which a case gives either the expected reading or a
 * part of the failure text. The other two tests set their readings by hand and need no device.
 */
#include "internal/scale/nci_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/clock/fake_clock.h"
#include "internal/scale/mock_driver.h"

namespace qb::scale {
namespace {

using ::testing::HasSubstr;

TEST(NCIFrameTest, FramesGiveValueUnitAndStatusOrTheirFault) {
  struct Case {
    std::string frame;
    double value;
    std::string unit;
    std::string status;
    std::string error;  // part of the failure; empty when it parses
  };
  const std::vector<Case> cases = {
      {"\x02+001.250 kg S\r\x03", 1.25, "kg", "stable", ""},
      {"   12.5 LB M\r\x03", 12.5, "lb", "motion", ""},
      {"\x02-0.500 oz s\r\x03", -0.5, "oz", "stable", ""},
      {"\x02 0.000 g Z\r\n\x03", 0, "g", "zero", ""},
      {"\x02 3 KG u\x03", 3, "kg", "under_capacity", ""},
      {"\x02 3 kg O\x03", 3, "kg", "over_capacity", ""},
      {"\x02 3 lbs S\x03", 3, "g", "stable", ""},
      {"\x02 3 kg SS\x03", 3, "kg", "motion", ""},
      {"\x02 3\tkg  S extra fields\x03", 3, "kg", "stable", ""},
      {"\x02 1.25 kg\r\x03", 0, "", "", "malformed NCI frame: \"\\x02 1.25 kg\\r\\x03\""},
      {"", 0, "", "", "malformed NCI frame: \"\""},
      {"\x02 abc kg S\x03", 0, "", "", "malformed NCI value \"abc\": invalid syntax"},
      {"\x02 1.2.3 kg S\x03", 0, "", "", "malformed NCI value \"1.2.3\""},
      {"\x02 NaN kg S\x03", 0, "", "", "malformed NCI value: NaN/Inf rejected (\"NaN\")"},
      {"\x02 +inf kg S\x03", 0, "", "", "NaN/Inf rejected (\"+inf\")"},
      {"\x02 -infinity kg S\x03", 0, "", "", "NaN/Inf rejected"},
      {"\x02 1e400 kg S\x03", 0, "", "", "value out of range"},
  };
  // One loop serves both kinds of case: a failure has no reading to look at, so it skips the field
  // checks.
  for (const Case& c : cases) {
    auto reading = parseNCIFrame(c.frame);
    if (!c.error.empty()) {
      ASSERT_FALSE(reading) << c.frame;
      EXPECT_THAT(reading.error().Message(), HasSubstr(c.error)) << c.frame;
      continue;
    }
    ASSERT_TRUE(reading) << c.frame << ": " << reading.error().Message();
    // Exact comparison works because the values in the table, such as 1.25 and -0.5, have exact
    // binary forms.
    EXPECT_EQ(reading->Value, c.value) << c.frame;
    EXPECT_EQ(reading->Unit, c.unit) << c.frame;
    EXPECT_EQ(reading->Status, c.status) << c.frame;
  }
}

TEST(NCIFrameTest, MockReadsAreUnsettledUnlessStableAndAboveZero) {
  clock::FakeClock clock;
  MockDriver mock(clock);
  struct Case {
    double value;
    bool stable;
    bool settled;
  };
  // Only 1.25 settles: 0 and -1 are steady but not above zero, and 2 is still moving.
  for (const Case& c : {Case{1.25, true, true}, Case{0, true, false}, Case{-1, true, false}, Case{2, false, false}}) {
    mock.SetWeight(c.value, "kg", c.stable);
    ReadResult read = mock.Read(Context::Background());
    // An unsettled read carries the error and the reading together, so the value is checked either
    // way.
    EXPECT_EQ(read.error.has_value(), !c.settled) << c.value << " " << c.stable;
    EXPECT_TRUE(read.HasReading());
    EXPECT_EQ(read.reading.Value, c.value);
  }
  // The last case left 2 kg in motion; zeroing changes the status and keeps the unit.
  EXPECT_TRUE(mock.Zero());
  EXPECT_EQ(mock.Snapshot().Status, "zero");
  EXPECT_EQ(mock.Snapshot().Unit, "kg");
}

TEST(NCIFrameTest, ReadingsEncodeWithTheirTimeInUTC) {
  // 1767323045500 ms is 03:04:05 UTC on 2026-01-02 plus 500 ms, and the fraction is written
  // without trailing zeros.
  WeightReading reading{.Value = 1.25,
                        .Unit = "kg",
                        .Status = "stable",
                        .Timestamp = clock::SystemTime(std::chrono::milliseconds(1767323045500))};
  EXPECT_EQ(Encode(reading), R"({"value":1.25,"unit":"kg","status":"stable","timestamp":"2026-01-02T03:04:05.5Z"})");
}

}  // namespace
}  // namespace qb::scale
