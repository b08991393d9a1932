/*
 * Runs the asset, batch and collection mirrors against a scripted HTTP server and checks the rows,
 * log records and request queries they leave behind. A test scripts the replies of one listing
 * path, calls Sync, then reads back through the mirror's own queries or raw SQL. Replies are
 * handed out in the order they were scripted, so one script can span the pages of several Sync
 * calls. The JSON helpers build the items for Page, whose last argument says whether another page
 * follows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/connect/mirrors/asset_sync.h"
#include "internal/modules/connect/mirrors/batch_sync.h"
#include "internal/modules/connect/mirrors/collection_sync.h"
#include "internal/modules/connect/testing/mirror_fixture.h"

namespace qb::connect::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kAssets = "/v1/api/brenk/catalog/assets/";
const std::string kBatches = "/v1/api/brenk/batches/";
const std::string kCollections = "/v1/api/brenk/catalog/collections/";

// The id also forms the day of `updated_at`, so it has to be a single digit from 1 to 9: id 2
// gives code A-2 and 2025-01-02.
std::string Asset(int id, const std::string& public_id, const std::string& name, const std::string& status) {
  return R"({"id":)" + std::to_string(id) + R"(,"public_id":")" + public_id + R"(","name":")" + name +
         R"(","asset_code":"A-)" + std::to_string(id) + R"(","status":")" + status +
         R"(","label_title":null,"updated_at":"2025-01-0)" + std::to_string(id) + "\"}";
}

// An empty `expiry` becomes a JSON null, not an empty text.
std::string Batch(const std::string& id, const std::string& expiry, const std::string& status = "available") {
  return R"({"id":")" + id + R"(","batch_number":")" + id +
         R"(","batch_type":"product","product_id":5,)"
         R"("product_public_id":"p-5","material_id":null,"current_quantity":"2.5","status":")" +
         status + R"(","expiry_date":)" + (expiry.empty() ? "null" : "\"" + expiry + "\"") + R"(,"updated_at":"t"})";
}

// A collection whose members are given as (position, product) pairs.
std::string Collection(const std::string& id, const std::vector<std::pair<int, std::string>>& members) {
  std::string json = R"({"id":")" + id + R"(","name":"Col )" + id + R"(","sort_policy":"manual","members":[)";
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The std::string in the middle is needed because two C string pointers cannot be added. The
    // first member is the pinned one, whatever its position.
    json += (i > 0 ? "," : "") + std::string(R"({"position":)") + std::to_string(members[i].first) +
            R"(,"product_public_id":")" + members[i].second + R"(","name":"N","price":"1.00","currency":"EUR",)" +
            R"("pinned":)" + (i == 0 ? "true" : "false") + "}";
  }
  return json + R"(],"updated_at":"2025-02-01"})";
}

class MirrorSyncsTest : public MirrorTest {
 protected:
  void SetUp() override {
    MirrorTest::SetUp();
    assets_ = std::make_unique<AssetSync>(db_, client_, log_.Logger());
    batches_ = std::make_unique<BatchSync>(db_, client_, log_.Logger());
    collections_ = std::make_unique<CollectionSync>(db_, client_, log_.Logger());
  }

  std::unique_ptr<AssetSync> assets_;
  std::unique_ptr<BatchSync> batches_;
  std::unique_ptr<CollectionSync> collections_;
};

TEST_F(MirrorSyncsTest, AnAssetListingAnswered404MeansTheFeatureIsOff) {
  server_->Script("GET", kAssets, {Json(404, R"({"detail":"Not found."})")});
  ASSERT_TRUE(assets_->Sync(ctx_));
  EXPECT_EQ(Count("assets"), 0);
  // A listing that is not offered ends the run before a stop or a completion record is written.
  EXPECT_FALSE(log_.Has("asset sync stopped"));
  EXPECT_FALSE(log_.Has("asset sync complete"));

  // A 403 is not read as absence: the run fails, and the backend's detail ends up in the message.
  server_->Script("GET", kAssets, {Json(403, R"({"detail":"no"})")});
  auto refused = assets_->Sync(ctx_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "get assets: no");
}

TEST_F(MirrorSyncsTest, AssetsAreUpsertedByIDAndSearchedByNameOrCode) {
  // Asset 1 comes twice with different public ids, so the second page has to overwrite the row
  // found by its numeric id.
  server_->Script("GET", kAssets,
                  {Json(200, Page({Asset(1, "as-1", "Drill", "active"), Asset(2, "as-2", "Ladder", "retired")}, true)),
                   Json(200, Page({Asset(1, "as-1b", "Drill", "active")}, false))});
  ASSERT_TRUE(assets_->Sync(ctx_));
  EXPECT_EQ(Cell("SELECT public_id FROM assets WHERE id = 1"), "as-1b");
  // The count is of rows received, 2 + 1 = 3, although the table ends up with two assets.
  EXPECT_THAT(log_.WithMessage("asset sync complete"), ElementsAre(HasSubstr(R"("synced":3)")));

  auto found = assets_->SearchAssets(ctx_, "A-", 0).value();
  ASSERT_EQ(found.size(), 2u) << "every status, matched by code";
  EXPECT_EQ(found[1].Name, "Ladder");
  EXPECT_EQ(found[1].Status, "retired");
  EXPECT_EQ(found[1].LabelTitle, "");
  EXPECT_EQ(assets_->SearchAssets(ctx_, "ladd", 0).value().size(), 1u);
  EXPECT_EQ(assets_->GetAsset(ctx_, "as-2").value()->AssetCode, "A-2");
  // The old public id no longer finds anything, because row 1 now carries as-1b.
  EXPECT_FALSE(assets_->GetAsset(ctx_, "as-1").value());
  EXPECT_TRUE(assets_->LastSyncAt(ctx_));
}

TEST_F(MirrorSyncsTest, BatchesComeFirstExpiryFirst) {
  // The depleted batch has the earliest expiry of all, so its absence from the results below shows
  // that it is filtered out and not merely sorted late.
  server_->Script(
      "GET", kBatches,
      {Json(200, Page({Batch("undated", ""), Batch("late", "2026-03-01"), Batch("early", "2026-01-01")}, true)),
       Json(200, Page({Batch("used", "2025-12-01", "depleted"), Batch("early-2", "2026-01-01")}, false))});
  ASSERT_TRUE(batches_->Sync(ctx_));
  // Both early batches expire on 2026-01-01. Backdating one shows that the tie goes to the row
  // synced longer ago.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE batches SET synced_at = '2025-01-01 00:00:00' WHERE id = 'early-2'"));
  // The replies carry a null material, so the material query needs its rows set by hand.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE batches SET material_id = 7 WHERE id IN ('late', 'undated')"));

  // An error is reported as a test failure, then read as an empty list so that the lambda never
  // dereferences a missing value.
  const auto ids = [](const Result<std::vector<LocalBatch>>& batches) {
    EXPECT_TRUE(batches) << batches.error().Message();
    std::vector<std::string> found;
    for (const auto& batch : batches.value_or(std::vector<LocalBatch>{})) found.push_back(batch.ID);
    return found;
  };
  // The undated batch comes last, although SQLite sorts both NULL and empty text before a date.
  EXPECT_THAT(ids(batches_->GetBatchesForProduct(ctx_, "p-5")), ElementsAre("early-2", "early", "late", "undated"));
  EXPECT_THAT(ids(batches_->GetBatchesForMaterial(ctx_, 7)), ElementsAre("late", "undated"));

  auto batch = batches_->GetBatch(ctx_, "undated").value();
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->ProductID, 5);
  EXPECT_EQ(batch->CurrentQuantity, "2.5");
  EXPECT_EQ(batch->ExpiryDate, "");
  EXPECT_FALSE(batches_->GetBatch(ctx_, "none").value());
}

TEST_F(MirrorSyncsTest, CollectionMembersAreReplacedWhole) {
  // The first run takes one reply. The second stores the shorter c1, then meets a c2 with two
  // members at position 0 and stops, leaving the last reply unused.
  server_->Script("GET", kCollections,
                  {Json(200, Page({Collection("c1", {{0, "p-1"}, {1, "p-2"}, {2, "p-3"}})}, false)),
                   Json(200, Page({Collection("c1", {{0, "p-3"}, {5, "p-1"}})}, true)),
                   Json(200, Page({Collection("c2", {{0, "p-1"}, {0, "p-2"}})}, false)), Json(200, Page({}, false))});
  ASSERT_TRUE(collections_->Sync(ctx_));
  ASSERT_FALSE(collections_->Sync(ctx_)) << "two members in one position";

  auto collection = collections_->GetCollection(ctx_, "c1").value();
  ASSERT_TRUE(collection);
  EXPECT_EQ(collection->Name, "Col c1");
  std::vector<std::string> members;
  for (const auto& m : collection->Members) members.push_back(std::to_string(m.Position) + m.ProductPublicID);
  EXPECT_THAT(members, ElementsAre("0p-3", "5p-1")) << "the page before the refused one stays";
  EXPECT_TRUE(collection->Members[0].Pinned);
  EXPECT_FALSE(collection->Members[1].Pinned);
  EXPECT_FALSE(collections_->GetCollection(ctx_, "c2").value());
  // The three members of the first run are gone and the refused page left none, so just the two
  // new ones of c1 remain.
  EXPECT_EQ(Count("collection_members"), 2);
  EXPECT_THAT(log_.WithMessage("collection sync complete"), ElementsAre(HasSubstr(R"("synced":1)")));
  // Both pages of the second run carry the same `since`: the cursor is read once per run, not once
  // per page.
  EXPECT_THAT(Queries(kCollections),
              ElementsAre("page=1&limit=25", "page=1&limit=25&since=2025-02-01", "page=2&limit=25&since=2025-02-01"));
}

}  // namespace
}  // namespace qb::connect::testing
