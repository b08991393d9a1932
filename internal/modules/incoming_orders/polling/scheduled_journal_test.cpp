/*
 * Exercises the cache's journal of scheduled requests against a real settings table: saving,
 * loading and clearing rows kept per actor, store and resource. Rows go in through the cache, or
 * raw through PutRow to pose as plain, damaged or misfiled ones; they come back through Loaded for
 * their content and through Keys for what is physically stored. Tests that read through cache_
 * call Real() first, since that member starts without a database. Loading returns the oldest write
 * first, so a test that checks the order advances the clock between saves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/modules/incoming_orders/plans/plan_errors.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/testing/store_fixture.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"

namespace qb::incoming_orders {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kToken = "tok-SECRET-4711";

class JournalTest : public testing::StoreTest {
 protected:
  // The same `keys` name leads back to the same stored key, so a later protector can open what an
  // earlier one sealed. Another name gives a key that cannot open those rows.
  std::shared_ptr<protect::Protector> Protector(std::string_view keys = "keys") const {
    return std::make_shared<protect::Protector>(platform::NewFileKeyStore(dir_.path() / keys),
                                                std::string(kJournalKeyName));
  }

  // An action of `actor` in store 7 on the occurrence.
  static ScheduledRequest Action(std::string occurrence, std::string key = "k1", std::string actor = "u1") {
    // The body carries kToken so that tests can search files and logs for it. The note holds
    // markup characters that a re-encoding JSON writer might escape, which would break the
    // byte-for-byte comparison.
    auto request = NewScheduledRequest(
        actor, "7", "occurrences/" + occurrence + "/actions/check-in",
        R"({"resolution_token":")" + std::string(kToken) + R"(","idempotency_key":")" + key +
            R"(","expected_version":2,"note":"<b>&</b>"})");
    EXPECT_TRUE(request) << request.error().Message();
    return request.value_or(ScheduledRequest{});
  }

  // A failed load or an unset Read fails the test, so an expected empty list cannot be met by a
  // load that went wrong.
  std::vector<ScheduledRequest> Loaded(std::string_view actor = "u1", std::string_view store = "7") {
    auto loaded = cache_.LoadScheduledRequests(ctx_, actor, store);
    EXPECT_TRUE(loaded) << loaded.error().Message();
    if (!loaded) return {};
    EXPECT_TRUE(loaded->Read);
    return loaded->Requests;
  }

  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    // Reads the table past the cache, so rows that a load skips show up too. The pattern takes in
    // bare keys as well as those with a resource part.
    auto rows = db_->Query(ctx_, "SELECT key FROM settings WHERE key LIKE 'scheduled-request:%' ORDER BY key");
    while (rows && rows->Next()) keys.push_back(*rows->Get<std::string>(0));
    return keys;
  }

  // Writes past the cache, so the value is neither sealed nor checked. The fixed time in 2000 puts
  // the row ahead of those saved through the cache when loading sorts by write time.
  void PutRow(const std::string& key, const std::string& value) {
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, ?)", key,
                          value, "2000-01-01 00:00:00"));
  }

  // The database's files as they lie on disk.
  std::string FileBytes() const {
    std::string bytes;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      // The prefix also takes in the files SQLite may keep beside the database, such as a
      // write-ahead log, where a row can lie before it reaches the main file.
      if (!entry.path().filename().string().starts_with("brenk.db")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
  }

  // SetUp() opens db_ only after the members are built, so the working cache has to be assigned
  // later. Real() returns a reference to this same member, and Loaded() sees whatever was assigned
  // last.
  Cache cache_{nullptr, logging::Discard(), clock_};
  Cache& Real() { return cache_ = Cache(db_, log_.Logger(), clock_, Protector()); }
};

std::vector<std::string> Paths(const std::vector<ScheduledRequest>& requests) {
  std::vector<std::string> paths;
  for (const auto& r : requests) paths.push_back(r.Path);
  return paths;
}

TEST_F(JournalTest, ARoundTripKeepsTheBodyByteForByteAndOneRowPerResource) {
  Cache& cache = Real();
  ScheduledRequest first = Action("occ-1", "k1");
  // Set on the first save only: the empty label found at the end shows that the second save
  // replaced the whole row instead of merging into it.
  first.Label = "Check in · Ada";
  const ScheduledRequest other = Action("occ-2", "k2");
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, first));
  clock_->Advance(std::chrono::milliseconds(5));
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, other));
  EXPECT_THAT(Paths(Loaded()), ElementsAre(first.Path, other.Path)) << "oldest write first";

  // A second action on the first occurrence takes its row and the newest time.
  clock_->Advance(std::chrono::milliseconds(5));
  const ScheduledRequest again = Action("occ-1", "k3");
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, again));
  // Both keys stop at the occurrence and leave out the action part of the path, which is why k3
  // takes over the row of k1.
  EXPECT_THAT(Keys(), ElementsAre("scheduled-request:u1:7:%2Fv1%2Fapi%2Fplans%2F7%2Foccurrences%2Focc-1",
                                  "scheduled-request:u1:7:%2Fv1%2Fapi%2Fplans%2F7%2Foccurrences%2Focc-2"));
  const std::vector<ScheduledRequest> loaded = Loaded();
  ASSERT_EQ(loaded.size(), 2u);
  // occ-2 was written at 5 ms and occ-1 again at 10 ms, so occ-1 has moved to the end.
  EXPECT_EQ(loaded[0].Path, other.Path);
  EXPECT_EQ(loaded[1].Body, again.Body);
  EXPECT_EQ(loaded[1].ActorID, "u1");
  EXPECT_EQ(loaded[1].StoreID, "7");
  EXPECT_EQ(loaded[1].Label, "");

  ASSERT_TRUE(cache.ClearScheduledRequest(ctx_, loaded[1]));
  ASSERT_TRUE(cache.ClearScheduledRequest(ctx_, loaded[1])) << "clearing twice is no failure";
  EXPECT_THAT(Paths(Loaded()), ElementsAre(other.Path));
}

TEST_F(JournalTest, KeysAreEscapedSoNoPartCanSpillIntoAnother) {
  Cache& cache = Real();
  // Unescaped, actor "a:b" in store "7" and actor "a" in store "b:7" would both give
  // scheduled-request:a:b:7, and one could read the other's rows.
  ScheduledRequest colon = Action("occ-1", "k1", "a:b");
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, colon));
  EXPECT_EQ(scheduledResourceKey(colon), "scheduled-request:a%3Ab:7:%2Fv1%2Fapi%2Fplans%2F7%2Foccurrences%2Focc-1");
  EXPECT_TRUE(Loaded("a", "b:7").empty());
  // Unescaped, this pair would give scheduled-request:a:b, which is how the saved row's key would
  // begin.
  EXPECT_TRUE(Loaded("a", "b").empty());
  EXPECT_THAT(Paths(Loaded("a:b", "7")), ElementsAre(colon.Path));
}

TEST_F(JournalTest, NoTokenReachesTheFileAndAPlainRowFromBeforeStillReads) {
  Cache& cache = Real();
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, Action("occ-1")));
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, Action("occ-2")));
  // The cache was built on db_, so it is replaced first; otherwise it would still refer to the
  // database being closed.
  cache_ = Cache(nullptr, logging::Discard(), clock_);
  db_.reset();  // closed, so that everything written lies in the file
  // Keys are stored readable and only the value is sealed. Finding the key also proves that the
  // bytes searched do contain the rows, so the absent token is not owed to an empty read.
  EXPECT_THAT(FileBytes(), AllOf(HasSubstr("scheduled-request:u1:7:"), Not(HasSubstr(kToken))));
  EXPECT_THAT(FileBytes(), HasSubstr(protect::kTag));
  // Opens the same database again with a protector over the same keys; the three rows expected
  // below include both sealed ones.
  SetUp();
  Real();

  const ScheduledRequest legacy = Action("occ-3");
  PutRow(scheduledResourceKey(legacy), R"({"Path":")" + legacy.Path + R"(","Body":)" + legacy.Body +
                                           R"(,"ActorID":"u1","StoreID":"7"})");
  const std::vector<ScheduledRequest> loaded = Loaded();
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].Path, legacy.Path);
  EXPECT_EQ(loaded[0].Body, legacy.Body);
}

TEST_F(JournalTest, UnusableRowsAreSkippedLoggedWithoutTheirContentAndKept) {
  Cache& cache = Real();
  const ScheduledRequest kept = Action("occ-1");
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, kept));

  // Sealed with another device's key.
  Cache foreign(db_, logging::Discard(), clock_, Protector("other-keys"));
  ASSERT_TRUE(foreign.SaveScheduledRequest(ctx_, Action("occ-2")));
  const std::string prefix = scheduledRequestKey("u1", "7") + ":";
  // The parser's own message would quote the unterminated token.
  PutRow(prefix + "broken", std::string(R"({"Path":"/v1/api/plans/7/x/","Body":{"resolution_token":")") +
                                std::string(kToken));
  // The tag announces a sealed value, but the text behind it did not come from a protector.
  PutRow(prefix + "damaged", std::string(protect::kTag) + "bm90IHNlYWxlZA==");
  // Rows that name another store, staff member or path than their key.
  auto row = [&](std::string path, std::string actor, std::string store) {
    return R"({"Path":")" + path + R"(","Body":{"resolution_token":")" + std::string(kToken) + R"("},"ActorID":")" +
           actor + R"(","StoreID":")" + store + R"("})";
  };
  PutRow(prefix + "store", row("/v1/api/plans/7/occurrences/a/actions/release/", "u1", "8"));
  PutRow(prefix + "actor", row("/v1/api/plans/7/occurrences/b/actions/release/", "u2", "7"));
  // "70" begins with "7", so a comparison of the path that left out the slash after the store
  // would let this row pass.
  PutRow(prefix + "path", row("/v1/api/plans/70/occurrences/c/actions/release/", "u1", "7"));
  PutRow(prefix + "outside", row("/v1/api/orders/1/void/", "u1", "7"));

  EXPECT_THAT(Paths(Loaded()), ElementsAre(kept.Path));
  EXPECT_EQ(Keys().size(), 8u) << "skipped rows stay";

  const auto skipped = log_.WithMessage("skipped unusable scheduled-action journal row");
  ASSERT_EQ(skipped.size(), 7u);
  int undecodable = 0;
  int mismatched = 0;
  int byPosition = 0;
  for (const std::string& line : skipped) {
    // Looks for the start of the token, so a message that quotes only its first part fails too.
    EXPECT_THAT(line, AllOf(Not(HasSubstr("tok-")), HasSubstr(R"("key":")" + prefix), HasSubstr(R"("error":)")));
    undecodable += line.find(R"("reason":"undecodable")") != std::string::npos;
    mismatched += line.find(R"("reason":"identity mismatch")") != std::string::npos;
    byPosition += line.find("journal value is not valid JSON (stopped at byte ") != std::string::npos;
  }
  // Undecodable are the row sealed with the other key, "broken" and "damaged". The four mismatched
  // rows parse but disagree with their key. Only "broken" fails in the JSON parser itself, hence
  // the single byte position.
  EXPECT_EQ(undecodable, 3);
  EXPECT_EQ(mismatched, 4);
  EXPECT_EQ(byPosition, 1);
}

// A bare key ends after the store, so it does not tell which action its row holds. Clearing has to
// compare the path and body inside the row and removes it only when both match.
TEST_F(JournalTest, ABareKeyRowGoesOnlyWithTheVeryActionItHolds) {
  Cache& cache = Real();
  const ScheduledRequest action = Action("occ-1", "k1");
  const std::string bare = scheduledRequestKey("u1", "7");
  auto plain = [](const ScheduledRequest& r) {
    return R"({"Path":")" + r.Path + R"(","Body":)" + r.Body + R"(,"ActorID":"u1","StoreID":"7"})";
  };

  PutRow(bare, plain(Action("occ-1", "another-key")));
  EXPECT_THAT(Paths(Loaded()), ElementsAre(action.Path)) << "the bare row reads like the others";
  ASSERT_TRUE(cache.ClearScheduledRequest(ctx_, action));
  EXPECT_THAT(Keys(), ElementsAre(bare)) << "another body: kept";

  PutRow(bare, plain(Action("occ-2", "k1")));
  ASSERT_TRUE(cache.ClearScheduledRequest(ctx_, action));
  EXPECT_THAT(Keys(), ElementsAre(bare)) << "another path: kept";

  PutRow(bare, "not json");
  ASSERT_TRUE(cache.ClearScheduledRequest(ctx_, action));
  EXPECT_THAT(Keys(), ElementsAre(bare)) << "unreadable: kept";

  // The action now lies in two rows, under the bare key and under its resource key, and one clear
  // must remove both.
  PutRow(bare, plain(action));
  ASSERT_TRUE(cache.SaveScheduledRequest(ctx_, action));
  ASSERT_TRUE(cache.ClearScheduledRequest(ctx_, action));
  EXPECT_TRUE(Keys().empty());
}

TEST_F(JournalTest, WithoutADatabaseOrAProtectorThereIsNoJournal) {
  // Each cache lacks one of the two. Without a protector a save must fail rather than write the
  // body unsealed, and the last check confirms that no row was written.
  Cache noDatabase(nullptr, logging::Discard(), clock_, Protector());
  Cache noProtector(db_, logging::Discard(), clock_);
  for (Cache* cache : {&noDatabase, &noProtector}) {
    const ScheduledRequest action = Action("occ-1");
    EXPECT_TRUE(cache->SaveScheduledRequest(ctx_, action).error().Is(ErrRecoveryStorageUnavailable));
    EXPECT_EQ(cache->LoadScheduledRequests(ctx_, "u1", "7").error().Message(), "local recovery storage unavailable");
    EXPECT_TRUE(cache->ClearScheduledRequest(ctx_, action).error().Is(ErrRecoveryStorageUnavailable));
  }
  EXPECT_TRUE(Keys().empty());
}

}  // namespace
}  // namespace qb::incoming_orders
