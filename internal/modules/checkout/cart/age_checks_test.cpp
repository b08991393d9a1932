/*
 * Checks the age rules at three levels: the keys and labels of a single line, the confirmations a
 * Cart collects as lines come and go, and the stored JSON form of content classes. The Cart test
 * is one continuous sale, so each step depends on the confirmations recorded before it. The test
 * of the earliest confirmation fills a CartSnapshot directly, which lets it use malformed keys
 * that confirming a line would not produce.
 */
#include "internal/modules/checkout/cart/age_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;

// A fixed instant, so recorded times can be compared exactly, offsets included.
const Time kTen = Time(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}) + 10h;

// A min_age of 0 means no minimum, so the line then has keys for its restricted classes alone.
SearchResult Restricted(std::string id, std::vector<std::string> classes, std::int64_t min_age) {
  SearchResult product;
  product.PublicID = std::move(id);
  product.Price = "1";
  product.ContentClasses = std::move(classes);
  product.MinAge = min_age;
  return product;
}

TEST(AgeChecksTest, KeysAndLabels) {
  struct Case {
    std::vector<std::string> classes;
    std::int64_t min_age;
    std::vector<std::string> keys;
    std::string label;
  };
  // Keys come out sorted while labels keep the order of the classes, as the second case shows. The
  // last case covers repeats, exact case and a negative age, which adds no key.
  const Case cases[] = {
      {{"alcohol", "snacks"}, 18, {"alcohol", "min_age:18"}, "Alcohol · 18+"},
      {{"tobacco_vape", "adult"}, 0, {"adult", "tobacco_vape"}, "Tobacco / vape · Adult"},
      {{"snacks"}, 0, {}, ""},
      {{}, 21, {"min_age:21"}, "21+"},
      {{"alcohol", "alcohol", "Alcohol"}, -3, {"alcohol", "alcohol"}, "Alcohol · Alcohol"},
  };
  for (const Case& c : cases) {
    CartItem line;
    line.ContentClasses = c.classes;
    line.MinAge = c.min_age;
    EXPECT_EQ(line.AgeCheckKeys(), c.keys) << c.label;
    EXPECT_EQ(line.AgeCheckLabel(), c.label);
  }
}

TEST(AgeChecksTest, ConfirmCoversTheSameKeyAndLowerAges) {
  Cart cart;
  cart.AddItem(Restricted("beer", {"alcohol"}, 0));
  cart.AddItem(Restricted("wine", {"alcohol"}, 21));
  cart.AddItem(Restricted("crisps", {"snacks"}, 0));
  EXPECT_EQ(cart.PendingAgeChecks().size(), 2u);
  EXPECT_FALSE(cart.NeedsAgeCheck("crisps"));
  EXPECT_FALSE(cart.NeedsAgeCheck("nothing"));
  // A line without restrictions and an unknown key both return false and record nothing, so there
  // is still no confirmation to stamp.
  EXPECT_FALSE(cart.ConfirmAgeCheck("crisps", kTen));
  EXPECT_FALSE(cart.ConfirmAgeCheck("nothing", kTen));
  EXPECT_FALSE(cart.AgeConfirmation());

  // Records "alcohol" for the whole sale, which settles that key for the wine too and leaves it
  // only its age.
  EXPECT_TRUE(cart.ConfirmAgeCheck("beer", kTen));
  EXPECT_FALSE(cart.NeedsAgeCheck("beer"));
  EXPECT_TRUE(cart.NeedsAgeCheck("wine"));  // min_age:21 is still open
  EXPECT_TRUE(cart.ConfirmAgeCheck("wine", kTen + 5min));
  EXPECT_TRUE(cart.ConfirmAgeCheck("wine", kTen + 9min));  // keeps the first time
  // Confirming the wine added "min_age:21" at 5 minutes; "alcohol" kept the time from the beer.
  EXPECT_EQ(cart.Snapshot().AgeChecks, (AgeChecks{{"alcohol", kTen}, {"min_age:21", kTen + 5min}}));

  cart.AddItem(Restricted("cider", {"alcohol"}, 18));  // added later, covered by 21
  // 25 is above the confirmed 21, so this line stays open.
  cart.AddItem(Restricted("spirit", {}, 25));
  EXPECT_FALSE(cart.NeedsAgeCheck("cider"));
  ASSERT_EQ(cart.PendingAgeChecks().size(), 1u);
  EXPECT_EQ(cart.PendingAgeChecks()[0].ProductID, "spirit");

  // Declining takes the line out of the cart, so a second call finds nothing and returns false.
  EXPECT_TRUE(cart.DeclineAgeCheck("spirit"));
  EXPECT_FALSE(cart.DeclineAgeCheck("spirit"));
  EXPECT_TRUE(cart.PendingAgeChecks().empty());

  // Confirmations go with the sale: the same beer must be checked again for the next buyer.
  cart.Clear();
  cart.AddItem(Restricted("beer", {"alcohol"}, 0));
  EXPECT_TRUE(cart.NeedsAgeCheck("beer"));
}

TEST(AgeChecksTest, ConfirmationIsTheEarliestThatCounts) {
  struct Case {
    std::string name;
    AgeChecks checks;
    std::optional<Time> confirmed_at;
  };
  const Case cases[] = {
      {"a higher age counts", {{"min_age:21", kTen}, {"alcohol", kTen + 5min}}, kTen},
      {"a lower age does not", {{"min_age:16", kTen}, {"alcohol", kTen + 5min}}, kTen + 5min},
      {"an unrelated key does not", {{"adult", kTen}}, std::nullopt},
      {"a malformed age does not", {{"min_age:", kTen}, {"min_age:x", kTen}}, std::nullopt},
      {"an age with trailing text", {{"min_age:30yrs", kTen}}, kTen},
      {"an age beyond int64", {{"min_age:99999999999999999999", kTen}}, std::nullopt},
  };
  for (const Case& c : cases) {
    CartSnapshot snapshot;
    CartItem line;
    // The line needs "alcohol" and "min_age:18"; each case is judged against these two keys.
    line.ContentClasses = {"alcohol"};
    line.MinAge = 18;
    snapshot.Items = {line};
    snapshot.AgeChecks = c.checks;
    const auto confirmation = snapshot.AgeConfirmation();
    ASSERT_EQ(confirmation.has_value(), c.confirmed_at.has_value()) << c.name;
    // Both sides are known to agree by now, so an empty result here was expected and has no time
    // to compare.
    if (!confirmation) continue;
    EXPECT_EQ(confirmation->ConfirmedAt, *c.confirmed_at) << c.name;
    EXPECT_EQ(confirmation->Method, "operator_check");
  }

  Cart cart;
  cart.AddItem(Restricted("beer", {"alcohol"}, 18));
  // Confirms both of the beer's keys at the same time, so either gives the same stamp.
  cart.ConfirmAgeCheck("beer", kTen);
  EXPECT_EQ(cart.AgeConfirmation(), (AgeConfirmation{kTen, "operator_check"}));
}

TEST(AgeChecksTest, ContentClassesStoredForm) {
  const std::pair<std::string, std::vector<std::string>> decoded[] = {
      {R"(["alcohol","adult"])", {"alcohol", "adult"}},
      {"  [\"a\"]\n", {"a"}},
      {"   ", {}},
      {"", {}},
      {"not json", {}},
      {"[]", {}},
      {"null", {}},
      {R"(["a",1])", {}},
      {R"({"a":"b"})", {}},
  };
  for (const auto& [text, classes] : decoded) EXPECT_EQ(decodeContentClasses(text), classes) << text;
  EXPECT_EQ(encodeContentClasses({}), "[]");
  // A quote and a '<' must be escaped in the stored text and come back unchanged.
  const std::vector<std::string> classes{"alcohol", "a\"b<"};
  EXPECT_EQ(encodeContentClasses(classes), R"(["alcohol","a\"b\u003c"])");
  EXPECT_EQ(decodeContentClasses(encodeContentClasses(classes)), classes);
}

}  // namespace
}  // namespace qb::checkout
