/*
 * Runs MaterialSync against scripted snapshot pages and reads the tables back to see what was
 * kept. One test follows complete snapshots and their cursors, another feeds contradictory pages
 * and compares the stored state before and after, a third drops the snapshot cursor, and the last
 * checks which rows a search shows. The query strings received by the server prove which cursor
 * and after id each request carried.
 */
#include "internal/modules/connect/mirrors/material_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/connect/testing/mirror_fixture.h"

namespace qb::connect::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kMaterialsPath = "/v1/api/brenk/catalog/materials/";

// Builds one record as JSON. `extra` must be empty or start with a comma, as it is placed before
// the closing brace. updated_at follows the ID, so material 3 carries u3, which the cursor test
// relies on.
std::string Material(int id, const std::string& name, const std::string& extra = "") {
  return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","enabled":true,"updated_at":"u)" +
         std::to_string(id) + "\"" + extra + "}";
}

// A snapshot page under `cursor`.
std::string Snapshot(const std::string& cursor, std::int64_t next_after_id, std::vector<std::string> items,
                     bool has_next) {
  std::string page = Page(items, has_next);
  // Page gives a whole JSON object; dropping its first character, the opening brace, lets the two
  // cursor fields be put in front of its own.
  return R"({"sync_cursor":")" + cursor + R"(","next_after_id":)" + std::to_string(next_after_id) + "," +
         page.substr(1);
}

class MaterialSyncTest : public MirrorTest {
 protected:
  void SetUp() override {
    MirrorTest::SetUp();
    sync_ = std::make_unique<MaterialSync>(db_, client_, log_.Logger());
  }

  // Everything the sync keeps, to compare before and after.
  std::string Stored() {
    // The inner query sorts by ID so that the joined text compares reliably, as in
    // "10:Flour,20:Sugar / c1".
    return Cell("SELECT group_concat(id || ':' || name, ',') FROM (SELECT id, name FROM materials ORDER BY id)") +
           " / " + Cell("SELECT cursor FROM supply_sync_state WHERE name = 'materials'");
  }

  std::vector<std::string> Names(const std::string& query) {
    // A limit of 0 picks the default of 20, more than these tests store.
    auto found = sync_->SearchMaterials(ctx_, query, 0);
    EXPECT_TRUE(found) << found.error().Message();
    std::vector<std::string> names;
    if (found) {
      for (const auto& material : *found) names.push_back(material.Name);
    }
    return names;
  }

  std::unique_ptr<MaterialSync> sync_;
};

TEST_F(MaterialSyncTest, ASnapshotIsStoredWholeWithItsCursor) {
  // The first two replies are the pages of the first sync; the third is the whole second sync.
  server_->Script("GET", kMaterialsPath,
                  {Json(200, Snapshot("c1", 10, {Material(10, "Flour")}, true)),
                   Json(200, Snapshot("c1", 20, {Material(20, "Sugar", R"(,"canonical_aliases":["cane"])")}, false)),
                   Json(200, Snapshot("c2", 0, {}, false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_EQ(Stored(), "10:Flour,20:Sugar / c1");
  EXPECT_EQ(Cell("SELECT group_concat(canonical_aliases || canonical_preferred, ' ') FROM materials"),
            R"([]1 ["cane"]1)")
      << "absent aliases are an empty list; absent preference counts as preferred";
  EXPECT_THAT(log_.WithMessage("material sync complete"), ElementsAre(HasSubstr(R"("synced":2)")));

  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_EQ(Stored(), "10:Flour,20:Sugar / c2") << "an empty snapshot still moves the cursor";
  // Page 2 repeats the first page's cursor as `until` and goes on after ID 10. The second sync
  // starts from the stored c1 as `since` and has no `until` yet.
  EXPECT_THAT(Queries(kMaterialsPath),
              ElementsAre("after_id=0&limit=100&page=1", "after_id=10&limit=100&page=2&until=c1",
                          "after_id=0&limit=100&page=1&since=c1"));
}

TEST_F(MaterialSyncTest, AnInconsistentSnapshotChangesNothing) {
  // A good sync first, so there are rows and a cursor that a bad snapshot could damage.
  server_->Script("GET", kMaterialsPath, {Json(200, Snapshot("c1", 1, {Material(1, "Flour")}, false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  const std::string before = Stored();
  struct Case {
    std::string name;
    std::vector<std::string> pages;
    const Error& error;
  };
  // In each case page 1 is sound and brings Salt, and the fault comes on page 2. Records are thus
  // already collected when the run stops, and the unchanged tables show that none were written
  // early.
  const std::vector<Case> cases{
      {"cursor changed",
       {Snapshot("c2", 5, {Material(5, "Salt")}, true), Snapshot("c3", 6, {Material(6, "Yeast")}, false)},
       ErrMaterialCursorChanged},
      {"empty unfinished page",
       {Snapshot("c2", 5, {Material(5, "Salt")}, true), Snapshot("c2", 9, {}, true)},
       ErrMaterialEmptyPage},
      {"cursor stalled",
       {Snapshot("c2", 5, {Material(5, "Salt")}, true), Snapshot("c2", 5, {Material(6, "Yeast")}, true)},
       ErrMaterialCursorStalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Reply> replies;
    for (const auto& page : c.pages) replies.push_back(Json(200, page));
    server_->Script("GET", kMaterialsPath, replies);
    auto failed = sync_->Sync(ctx_);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(Is(failed.error(), c.error)) << failed.error().Message();
    EXPECT_EQ(Stored(), before);
  }
  EXPECT_EQ(log_.WithMessage("material sync stopped").size(), 3u);
  // The last failed run still asks with since=c1, so none of the failed runs stored c2.
  EXPECT_EQ(Queries(kMaterialsPath).back(), "after_id=5&limit=100&page=2&since=c1&until=c2");
}

TEST_F(MaterialSyncTest, WithoutASnapshotCursorTheNewestRecordIsKept) {
  // The newest record, u3, comes first and the last page holds u1, so taking the last record's
  // time would give the wrong cursor. The third reply is for the second sync.
  server_->Script("GET", kMaterialsPath,
                  {Json(200, Snapshot("", 0, {Material(3, "Oil"), Material(2, "Salt")}, true)),
                   Json(200, Snapshot("", 0, {Material(1, "Rice")}, false)), Json(200, Snapshot("", 0, {}, false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_EQ(Stored(), "1:Rice,2:Salt,3:Oil / u3") << "an after id that does not move is no fault without a cursor";
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_EQ(Stored(), "1:Rice,2:Salt,3:Oil / u3") << "no records keep the previous cursor";
}

TEST_F(MaterialSyncTest, SearchShowsPreferredRowsUnderTheirCanonicalName) {
  // One material for each rule: 1 is the preferred row of identity f, 2 another row of it, 3 needs
  // a store association, 4 has no identity, and 5 is disabled.
  server_->Script(
      "GET", kMaterialsPath,
      {Json(200, Snapshot("c", 0,
                          {Material(1, "Flour T55",
                                    R"(,"canonical_identity_id":"f","canonical_display_name":"Flour",)"
                                    R"("canonical_aliases":["farine"],"canonical_preferred":true)"),
                           Material(2, "Flour 2", R"(,"canonical_identity_id":"f","canonical_preferred":false)"),
                           Material(3, "Florist wire", R"(,"requires_store_association":true)"),
                           Material(4, "Floor wax"), Material(5, "Flake", R"(,"enabled":false)")},
                          false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  // All five names contain "Fl", but the filters leave 1 and 4. Material 1 appears as Flour, not
  // Flour T55, and sorts after Floor wax.
  EXPECT_THAT(Names("Fl"), ElementsAre("Floor wax", "Flour"));
  EXPECT_THAT(Names("farine"), ElementsAre("Flour"));
  // Would match if an absent alias list were stored as the JSON text null instead of an empty
  // list.
  EXPECT_THAT(Names("null"), ElementsAre());
  // The lookup by ID skips the search filters; this row has no canonical name, so its plain one is
  // shown.
  auto hidden = sync_->GetMaterial(ctx_, 2).value();
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->Name, "Flour 2");
  EXPECT_FALSE(sync_->GetMaterial(ctx_, 99).value());
}

}  // namespace
}  // namespace qb::connect::testing
