/*
 * Checks conversions in both directions: from C++ values into a stored value, and back out through
 * typed reads of a row. The row tests build their rows from plain value lists with a helper, so
 * they need no database. They cover successful conversions, refused ones, NULL handling and the
 * wording of errors.
 */
#include "internal/store/value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "internal/store/fields.h"

namespace qb::store {
namespace {

using ::testing::HasSubstr;

static_assert(!std::constructible_from<Value, std::uint64_t>, "64-bit unsigned values need an explicit cast");
static_assert(!std::constructible_from<Value, const int*>, "a pointer must not become a bool");

TEST(ValueTest, ConvertsFromCppValues) {
  // A bool is stored as an integer, so true and 1 compare equal, and no separate bool type
  // survives.
  EXPECT_EQ(Value(true), Value(1));
  EXPECT_EQ(Value(std::uint32_t{7}), Value(std::int64_t{7}));
  EXPECT_EQ(Value("text").Type(), ValueType::kText);
  EXPECT_EQ(Value(std::string_view("text")), Value(std::string("text")));
  EXPECT_EQ(Value(2.5f).Type(), ValueType::kReal);
  EXPECT_TRUE(Value(std::optional<int>()).IsNull());
  EXPECT_EQ(Value(std::optional<std::string>("x")), Value("x"));
  EXPECT_TRUE(Value(nullptr).IsNull());
  EXPECT_EQ(Value(Blob{1, 2}).Type(), ValueType::kBlob);
}

// Columns are named c0, c1 and so on by position, which is what the expected error texts below
// rely on.
Fields FieldsOf(std::vector<Value> values) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < values.size(); ++i) names.push_back("c" + std::to_string(i));
  return Fields(std::move(values), std::make_shared<const std::vector<std::string>>(std::move(names)));
}

TEST(FieldsTest, TypedReadsConvertOrFail) {
  // The reads below address these ten values by index, 0 to 9, so inserting one shifts the rest.
  const Fields row = FieldsOf({Value(), Value(42), Value(3.0), Value(2.5), Value("17"), Value("4x"),
                               Value(Blob{'h', 'i'}), Value(300), Value(-1), Value(2)});
  EXPECT_EQ(row.Get<std::int64_t>(1), 42);
  EXPECT_EQ(row.Get<std::int64_t>(2), 3);   // integral real
  EXPECT_EQ(row.Get<std::int64_t>(4), 17);  // integer text
  EXPECT_FALSE(row.Get<std::int64_t>(3));
  EXPECT_FALSE(row.Get<std::int64_t>(5));
  EXPECT_FALSE(row.Get<std::uint8_t>(7));  // out of range
  // The stored -1 fits int but no unsigned type, so the same column fails here and succeeds on the
  // next line.
  EXPECT_FALSE(row.Get<unsigned>(8));
  EXPECT_EQ(row.Get<int>(8), -1);
  EXPECT_EQ(row.Get<double>(1), 42.0);
  EXPECT_EQ(row.Get<double>(4), 17.0);
  EXPECT_EQ(row.Get<std::string>(1), "42");
  EXPECT_EQ(row.Get<std::string>(3), "2.5");
  EXPECT_EQ(row.Get<std::string>(6), "hi");
  // Text becomes its character bytes, not a number; an integer, as in column 1, has no blob form.
  EXPECT_EQ(row.Get<Blob>(4), (Blob{'1', '7'}));
  EXPECT_FALSE(row.Get<Blob>(1));
  EXPECT_FALSE(row.Get<bool>(1));  // 42 is no bool
  EXPECT_FALSE(row.Get<bool>(9));
  EXPECT_EQ(FieldsOf({Value(1)}).Get<bool>(0), true);
  EXPECT_EQ(FieldsOf({Value(0)}).Get<bool>(0), false);
}

TEST(FieldsTest, NullNeedsAnOptional) {
  const Fields row = FieldsOf({Value(), Value("x")});
  for (auto read : {row.Get<std::int64_t>(0).error(), row.Get<std::string>(0).error(), row.Get<bool>(0).error()}) {
    EXPECT_THAT(read.Message(), HasSubstr("column 0 (c0): cannot read NULL as"));
  }
  EXPECT_EQ(row.Get<std::optional<std::string>>(0), std::nullopt);
  EXPECT_EQ(row.Get<std::optional<std::string>>(1), "x");
  EXPECT_TRUE(row.IsNull(0));
  EXPECT_EQ(row.Get<Value>(1), Value("x"));
  EXPECT_EQ(row.Get<int>(5).error().Message(), "column 5 out of range (2 columns)");
}

TEST(FieldsTest, ScanFillsEveryColumnInOrder) {
  const Fields row = FieldsOf({Value(7), Value(), Value("note")});
  std::int64_t id = 0;
  // Starts as 1.0 so that the check below proves the scan cleared it for the NULL column.
  std::optional<double> weight = 1.0;
  std::string note;
  ASSERT_TRUE(row.Scan(id, weight, note));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(weight, std::nullopt);
  EXPECT_EQ(note, "note");
  EXPECT_EQ(row.Scan(id, note).error().Message(), "scan: 2 destinations for 3 columns");
  // The count matches this time, so the failure comes from reading the NULL in column 1 into a
  // plain integer.
  EXPECT_THAT(row.Scan(id, id, note).error().Message(), HasSubstr("column 1 (c1)"));
}

}  // namespace
}  // namespace qb::store
