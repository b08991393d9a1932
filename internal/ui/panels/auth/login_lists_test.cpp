/*
 * Exercises the two functions that turn data into the sign-in screen's lists, one filtering
 * countries by search text and one arranging grouped stores as rows. Both tests check size and
 * order, so a reordered entry fails as much as a missing one. Buttons are compared by address,
 * because a row must point at the caller's own button for a click to reach the right store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ui/panels/auth/login_screen.h"

namespace qb::login {
namespace {

using ::testing::ElementsAreArray;

TEST(FilterCountriesTest, MatchesNameCodeAndCallingCodeInAnyCaseAndTrimmed) {
  const std::vector<auth::PhoneCountry> countries = {
      {"BE", "Belgium", 32}, {"CM", "Cameroon", 237}, {"GB", "United Kingdom", 44},
      {"NG", "Nigeria", 234}, {"ZA", "South Africa", 27}, {"AO", "Angola", 244}};
  struct Case {
    std::string search;
    std::vector<int> indexes;
  };
  // Matches can sit anywhere in a name or calling code: "ng" finds Kingdom, the code NG and
  // Angola, and "4" finds 44, 234 and 244. A typed plus pins the match to the start of the calling
  // code, so "+44" leaves out Angola's 244.
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4, 5}},  {"   ", {0, 1, 2, 3, 4, 5}}, {"ng", {2, 3, 5}},  {" NG ", {2, 3, 5}},
      {"+23", {1, 3}},           {"234", {3}},                {"+2", {1, 3, 4, 5}}, {"united k", {2}},
      {"gb", {2}},               {"+44", {2}},             {"xyz", {}},   {"4", {2, 3, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(FilterCountries(countries, c.search), ElementsAreArray(c.indexes)) << "search '" << c.search << "'";
  }
}

TEST(BuildStoreRowsTest, HeadingsOnlyForSeveralGroupsAndEachButtonWithItsStore) {
  auto store = [](std::string id, std::string org) {
    auth::UserStore s{.ID = std::move(id), .Name = "S", .Currency = "NGN"};
    if (!org.empty()) s.Organization = auth::Organization{.ID = "o", .Name = org};
    return s;
  };
  std::vector<std::unique_ptr<toolkit::Clickable>> buttons;
  for (int i = 0; i < 4; ++i) buttons.push_back(std::make_unique<toolkit::Clickable>());

  const std::vector<auth::StoreGroup> one = {{"Alpha", {store("1", "Alpha"), store("2", "Alpha")}}};
  const auto single = BuildStoreRows(one, buttons);
  ASSERT_EQ(single.size(), 2u);
  for (std::size_t i = 0; i < single.size(); ++i) {
    EXPECT_TRUE(single[i].header.empty());
    EXPECT_EQ(single[i].btn, buttons[i].get());
  }

  // Three groups with four stores give 3 + 4 = 7 rows. Button numbers skip the headings and run on
  // across the groups, so store 3, the second of Beta, gets button 2.
  const std::vector<auth::StoreGroup> three = {{"Alpha", {store("1", "Alpha")}},
                                               {"Beta", {store("2", "Beta"), store("3", "Beta")}},
                                               {"Independent", {store("4", "")}}};
  const auto rows = BuildStoreRows(three, buttons);
  struct Want {
    std::string header;
    bool first;
    std::string store;  // its ID, for a store row
    // Negative marks a heading row, which must carry no button.
    int button;
  };
  const Want want[] = {{"ALPHA", true, "", -1}, {"", false, "1", 0},          {"BETA", false, "", -1},
                       {"", false, "2", 1},     {"", false, "3", 2},          {"INDEPENDENT", false, "", -1},
                       {"", false, "4", 3}};
  ASSERT_EQ(rows.size(), std::size(want));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].header, want[i].header);
    EXPECT_EQ(rows[i].first, want[i].first);
    if (want[i].button < 0) {
      EXPECT_EQ(rows[i].btn, nullptr);
    } else {
      EXPECT_EQ(rows[i].store.ID, want[i].store);
      EXPECT_EQ(rows[i].btn, buttons[static_cast<std::size_t>(want[i].button)].get());
    }
  }
}

}  // namespace
}  // namespace qb::login
