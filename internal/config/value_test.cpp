/*
 * Checks the value conversions through a provider built over an in-memory store, so that key
 * lookup and conversion are tested together. Stores are filled with native and text values, read
 * back through the typed getters, and also read and written through nested views. The providers
 * get an empty path, which keeps the tests off the disk.
 */
#include "internal/config/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "internal/config/file_provider.h"

namespace qb::config {
namespace {

// Each row holds a stored value and what the string, integer, float and boolean getters must
// return for it. The float 1e6 has the text "1e+06", which is no plain integer, and still reads as
// 1000000 by way of the float parse. The text of twenty nines is too large for an integer and
// gives 0, yet reads as 1e20 as a float.
TEST(GetterTest, ConvertValuesOfEveryKind) {
  struct Case {
    const char* name;
    Value value;
    std::string as_string;
    std::int64_t as_int;
    double as_float;
    bool as_bool;
  } cases[] = {
      {"text", std::string("hello"), "hello", 0, 0, false},
      {"int", std::int64_t{42}, "42", 42, 42, false},
      {"int_one", std::int64_t{1}, "1", 1, 1, true},
      {"float", 2.7, "2.7", 2, 2.7, false},
      {"negative_float", -2.7, "-2.7", -2, -2.7, false},
      {"whole_float", 1.0, "1", 1, 1, true},
      {"million", 1e6, "1e+06", 1000000, 1e6, false},
      {"tiny", 1e-5, "1e-05", 0, 1e-5, false},
      {"small", 0.0001, "0.0001", 0, 0.0001, false},
      {"huge_float", 1e20, "1e+20", 0, 1e20, false},
      {"bool_true", true, "true", 0, 0, true},
      {"bool_false", false, "false", 0, 0, false},
      {"digits", std::string("17"), "17", 17, 17, false},
      {"plus_digits", std::string("+5"), "+5", 5, 5, false},
      {"decimal_text", std::string("3.9"), "3.9", 3, 3.9, false},
      {"negative_decimal_text", std::string("-3.9"), "-3.9", -3, -3.9, false},
      {"exponent_text", std::string("1e3"), "1e3", 1000, 1000, false},
      {"int_overflow_text", std::string("99999999999999999999"), "99999999999999999999", 0, 1e20, false},
      {"padded", std::string(" 5"), " 5", 0, 0, false},
      {"truth_letter", std::string("T"), "T", 0, 0, true},
      {"truth_word", std::string("True"), "True", 0, 0, true},
      {"yes_is_not_truth", std::string("yes"), "yes", 0, 0, false},
      {"zero_text", std::string("0"), "0", 0, 0, false},
      {"empty", std::string(), "", 0, 0, false},
  };
  Store store;
  // Row names have to differ: emplace keeps the first entry of a key, so a repeated name would be
  // checked against the wrong value.
  for (const auto& c : cases) store.emplace(std::string("s.") + c.name, c.value);
  auto provider = NewProvider(store, "");
  for (const auto& c : cases) {
    std::string key = std::string("s.") + c.name;
    EXPECT_EQ(provider->GetString(key), c.as_string) << c.name;
    EXPECT_EQ(provider->GetInt(key), c.as_int) << c.name;
    EXPECT_DOUBLE_EQ(provider->GetFloat(key), c.as_float) << c.name;
    EXPECT_EQ(provider->GetBool(key), c.as_bool) << c.name;
    // Variants are equal only when they hold the same alternative, so this also proves that the
    // native type survives: the integer 42 would not equal the string "42".
    EXPECT_EQ(provider->Get(key), c.value) << c.name;
  }
  // Only Get tells an absent key from a stored zero, false or empty string; the typed getters
  // return the same for both.
  EXPECT_EQ(provider->Get("s.absent"), std::nullopt);
  EXPECT_EQ(provider->GetString("s.absent"), "");
  EXPECT_EQ(provider->GetInt("s.absent"), 0);
  EXPECT_EQ(provider->GetFloat("s.absent"), 0);
  EXPECT_FALSE(provider->GetBool("s.absent"));
}

// Kept out of the table because NaN never equals itself, so the table's equality checks on the
// value could not pass.
TEST(GetterTest, NonFiniteFloatsAreNoIntegers) {
  Store store{{"f.nan", std::numeric_limits<double>::quiet_NaN()},
              {"f.inf", std::numeric_limits<double>::infinity()}};
  auto provider = NewProvider(store, "");
  EXPECT_EQ(provider->GetInt("f.nan"), 0);
  EXPECT_EQ(provider->GetInt("f.inf"), 0);
  EXPECT_EQ(provider->GetString("f.inf"), "+Inf");
}

TEST(GetterTest, ViewsNestOverOneStore) {
  auto root = NewProvider(Store{{"a.b.c", std::string("deep")}, {"a.x", std::int64_t{3}}}, "");
  auto a = root->Sub("a");
  auto b = a->Sub("b");
  EXPECT_EQ(b->GetString("c"), "deep");
  EXPECT_EQ(a->GetInt("x"), 3);
  // A dotted key given to a view reaches through the levels below it, to the same entry that b
  // reads as "c".
  EXPECT_EQ(a->GetString("b.c"), "deep");

  auto writable = std::dynamic_pointer_cast<WritableProvider>(b);
  // An assertion rather than an expectation, since the next line dereferences the pointer.
  ASSERT_NE(writable, nullptr);
  ASSERT_TRUE(writable->Set("d", true));  // an empty path writes no file
  // The view for "a.b" stored "d" under its full key, and the root sees it although it was created
  // before the write.
  EXPECT_TRUE(root->GetBool("a.b.d"));
  EXPECT_EQ(writable->ConfigFilePath(), "");
}

}  // namespace
}  // namespace qb::config
