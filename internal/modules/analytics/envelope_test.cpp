/*
 * Checks the exact text that CanonicalJSON produces and the values it refuses. Each test starts
 * from Minimal, changes only the fields it is about, and compares either the whole string or the
 * error. Comparing whole strings also pins member order, spacing and left-out members, so a change
 * to any of these fails here.
 */
#include "internal/modules/analytics/envelope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace qb::analytics {
namespace {

using namespace std::chrono;

Envelope Minimal() {
  Envelope envelope;
  envelope.EventID = "0f8fad5b-d9cb-469f-a165-70867728950e";
  envelope.EventName = "screen_viewed";
  // The 4 ms must come out as .004, which shows that the fraction is padded to three digits.
  envelope.ClientTS = sys_days(2026y / January / 5) + 8h + 30min + 4ms;
  envelope.AnonymousID = "01J0ABCDEFGHJKMNPQRSTVWXYZ";
  envelope.SessionID = "macos.7c9e6679-7425-40de-944b-e07fc1f90ae7";
  envelope.AppVersion = "1.4.2";
  return envelope;
}

TEST(CanonicalJSONTest, WritesEveryMemberSortedAndCompact) {
  Envelope envelope = Minimal();
  // 250999 microseconds must give .250: the fraction is cut, not rounded to .251.
  envelope.ClientTS = sys_days(2026y / January / 5) + 8h + 30min + 250999us;
  envelope.UserID = "user-1";
  envelope.StoreID = "store-1";
  envelope.OrgID = "org-1";
  // The values mix the supported types, with both an empty any and nullptr giving null. Byte order
  // puts Z (0x5A) before b (0x62), and the first byte of é (0xC3) after every ASCII letter.
  envelope.Properties = {
      {"total", 12.5},
      {"b", 1},
      {"Zed", std::string("upper case sorts first")},
      {"\xc3\xa9t\xc3\xa9", "non-ASCII sorts last"},
      {"nested", Properties{{"z", true}, {"a", PropertyList{1u, "x", std::any{}, nullptr}}}},
      {"json", nlohmann::json{{"y", 2}, {"x", 1}}},
  };
  EXPECT_EQ(CanonicalJSON(envelope).value(),
            R"({"anonymous_id":"01J0ABCDEFGHJKMNPQRSTVWXYZ","app_version":"1.4.2",)"
            R"("client_ts":"2026-01-05T08:30:00.250Z","consent":"not_required",)"
            R"("event_id":"0f8fad5b-d9cb-469f-a165-70867728950e","event_name":"screen_viewed","org_id":"org-1",)"
            R"("platform":"macos","properties":{"Zed":"upper case sorts first","b":1,"json":{"x":1,"y":2},)"
            R"("nested":{"a":[1,"x",null,null],"z":true},"total":12.5,"été":"non-ASCII sorts last"},)"
            R"("schema_version":1,"session_id":"macos.7c9e6679-7425-40de-944b-e07fc1f90ae7",)"
            R"("store_id":"store-1","surface":"brenk","user_id":"user-1"})");
}

TEST(CanonicalJSONTest, LeavesOutEmptyIdentityAndProperties) {
  EXPECT_EQ(CanonicalJSON(Minimal()).value(),
            R"({"anonymous_id":"01J0ABCDEFGHJKMNPQRSTVWXYZ","app_version":"1.4.2",)"
            R"("client_ts":"2026-01-05T08:30:00.004Z","consent":"not_required",)"
            R"("event_id":"0f8fad5b-d9cb-469f-a165-70867728950e","event_name":"screen_viewed","platform":"macos",)"
            R"("schema_version":1,"session_id":"macos.7c9e6679-7425-40de-944b-e07fc1f90ae7","surface":"brenk"})");
}

TEST(CanonicalJSONTest, RefusesValuesWithoutJSONForm) {
  struct Opaque {};
  // The last two hide the bad value one level down. Their errors name properties.key[0] and
  // properties.key.deep, so the search for properties.key below holds for all five.
  const std::any bad[] = {Opaque{}, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          PropertyList{Opaque{}}, Properties{{"deep", Opaque{}}}};
  for (const auto& value : bad) {
    Envelope envelope = Minimal();
    envelope.Properties = {{"key", value}};
    auto text = CanonicalJSON(envelope);
    ASSERT_FALSE(text) << value.type().name();
    EXPECT_NE(text.error().Message().find("properties.key"), std::string::npos) << text.error().Message();
  }
}

TEST(CanonicalJSONTest, ReplacesInvalidUTF8) {
  Envelope envelope = Minimal();
  // The lone byte 0xE9 is é in Latin-1 but an unfinished sequence in UTF-8, so it is replaced by
  // the three bytes of U+FFFD.
  envelope.Properties = {{"name", std::string("caf\xe9")}};
  auto text = CanonicalJSON(envelope);
  ASSERT_TRUE(text);
  EXPECT_EQ(nlohmann::json::parse(*text)["properties"]["name"], "caf\xef\xbf\xbd");
}

}  // namespace
}  // namespace qb::analytics
