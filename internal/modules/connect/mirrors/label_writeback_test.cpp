/*
 * Tests the label queues against a real schema and a scripted server: edits are queued, the mirror
 * and queue tables are read back with SQL, and flushes are checked by the requests the server
 * received and the lines logged. The tests cover partial edits, giving up after repeated refusals,
 * failures of the local writes around the queue, and the batch size and order of a flush. The
 * retry test also runs the asset queue of AssetSync, which follows the same rules.
 */
#include "internal/modules/connect/mirrors/label_writeback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "internal/modules/connect/mirrors/asset_sync.h"
#include "internal/modules/connect/testing/mirror_fixture.h"

namespace qb::connect::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class LabelWritebackTest : public MirrorTest {
 protected:
  void SetUp() override {
    MirrorTest::SetUp();
    products_ = std::make_unique<LabelWriteback>(db_, client_, log_.Logger());
    materials_ = std::make_unique<MaterialLabelWriteback>(db_, client_, log_.Logger());
    assets_ = std::make_unique<AssetSync>(db_, client_, log_.Logger());
    // The product's id differs from its public_id, so an edit by p/1 shows its effect only if the
    // lookup uses the public ID.
    ASSERT_TRUE(db_->Exec(ctx_,
                          "INSERT INTO products (id, public_id, name, label_title, label_description) "
                          "VALUES ('1', 'p/1', 'Oat milk', 'Old title', 'Old text')"));
    // The description is left NULL, so the first test can see an edit fill an empty column while
    // the title stays.
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO materials (id, name, label_title) VALUES (7, 'Flour', 'Old')"));
  }

  std::unique_ptr<LabelWriteback> products_;
  std::unique_ptr<MaterialLabelWriteback> materials_;
  std::unique_ptr<AssetSync> assets_;
};

TEST_F(LabelWritebackTest, AnEditShowsAtOnceAndSendsOnlyTheFieldsGiven) {
  ASSERT_TRUE(products_->QueueEdit(ctx_, "p/1", "New title", std::nullopt));
  ASSERT_TRUE(materials_->QueueEdit(ctx_, 7, std::nullopt, "Keep dry"));
  // No mirror row matches this ID, so the edit changes nothing locally and shows up only in the
  // pending count and the requests.
  ASSERT_TRUE(products_->QueueEdit(ctx_, "p-unknown", "T", "D")) << "an unknown product is still queued";
  EXPECT_EQ(Cell("SELECT label_title || ' / ' || label_description FROM products"), "New title / Old text");
  EXPECT_EQ(Cell("SELECT label_title || ' / ' || label_description FROM materials"), "Old / Keep dry");
  // A field left out is stored as NULL in the queue, which is how the flush later knows not to
  // send it.
  EXPECT_EQ(Cell("SELECT label_description FROM label_writeback_queue WHERE id = 1"), "NULL");
  EXPECT_EQ(products_->PendingCount(ctx_), 2);
  EXPECT_EQ(materials_->PendingCount(ctx_), 1);

  // The slash in p/1 must arrive as %2F, or it would split the ID into two path segments.
  server_->Script("PATCH", "/v1/api/brenk/catalog/products/p%2F1/label/", {Json(200, "{}")});
  server_->Script("PATCH", "/v1/api/brenk/catalog/products/p-unknown/label/", {Json(200, "")});
  server_->Script("PATCH", "/v1/api/brenk/catalog/materials/7/label/", {Json(204, "")});
  ASSERT_TRUE(products_->Flush(ctx_));
  ASSERT_TRUE(materials_->Flush(ctx_));
  std::vector<std::string> bodies;
  for (const auto& request : server_->Requests()) bodies.push_back(request.body);
  // Requests come in queue order, products first because they are flushed first. A field left out
  // is missing from the body; it is not sent as null or empty text, which could clear the
  // backend's value.
  EXPECT_THAT(bodies, ElementsAre(R"({"label_title":"New title"})", R"({"label_title":"T","label_description":"D"})",
                                  R"({"label_description":"Keep dry"})"));
  EXPECT_THAT(Cell("SELECT synced_at FROM label_writeback_queue WHERE id = 1"),
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  EXPECT_EQ(Cell("SELECT group_concat(status) FROM label_writeback_queue"), "synced,synced");
  // Both product edits count, the unknown product's too.
  EXPECT_THAT(log_.WithMessage("label writeback flushed"), ElementsAre(HasSubstr(R"("synced":2,"total":2)")));
  EXPECT_TRUE(log_.Has("material label writeback flushed"));
  EXPECT_EQ(products_->PendingCount(ctx_), 0);
}

TEST_F(LabelWritebackTest, RefusedEditsGiveUpAfterFiveAttemptsInEveryQueue) {
  // One row for each queue, so the same steps run against all three; `item` serves both as the
  // key's number and, since each table starts empty, as the row ID in the queue.
  struct Queue {
    std::string name;
    std::string table;
    std::function<Status(int item)> queue;
    std::function<std::string(int item)> path;
    std::function<Status()> flush;
  };
  const std::vector<Queue> queues{
      {"products", "label_writeback_queue",
       [&](int item) { return products_->QueueEdit(ctx_, "p/" + std::to_string(item), "T", "D"); },
       [](int item) { return "/v1/api/brenk/catalog/products/p%2F" + std::to_string(item) + "/label/"; },
       [&] { return products_->Flush(ctx_); }},
      {"materials", "material_label_writeback_queue",
       [&](int item) { return materials_->QueueEdit(ctx_, item, "T", "D"); },
       [](int item) { return "/v1/api/brenk/catalog/materials/" + std::to_string(item) + "/label/"; },
       [&] { return materials_->Flush(ctx_); }},
      {"assets", "asset_label_writeback_queue",
       [&](int item) { return assets_->EnqueueLabelWriteback(ctx_, "a " + std::to_string(item), "T", "D"); },
       [](int item) { return "/v1/api/brenk/catalog/assets/a%20" + std::to_string(item) + "/label/"; },
       [&] { return assets_->FlushLabelWriteback(ctx_); }},
  };
  // The message in this body is what the queue must keep as error_message once the edit has failed
  // for good.
  const Reply refused = Json(400, R"({"message":"title too long"})");
  for (const Queue& q : queues) {
    SCOPED_TRACE(q.name);
    // Joins status, attempts and synced time into one text, with a dash for no time: "pending 4 -"
    // is an edit refused four times and never accepted.
    const auto state = [&](int id) {
      return Cell("SELECT status || ' ' || attempts || ' ' || IFNULL(synced_at, '-') FROM " + q.table +
                  " WHERE id = " + std::to_string(id));
    };
    ASSERT_TRUE(q.queue(1));
    ASSERT_TRUE(q.queue(2));
    // One scripted reply serves all five sends of item 1, so the test relies on the server
    // repeating its last reply.
    server_->Script("PATCH", q.path(1), {refused});
    server_->Script("PATCH", q.path(2), {refused, refused, Json(200, "{}")});
    // Item 1 is refused in all four rounds. Item 2 is refused twice and accepted in the third, so
    // its attempts stay at 2: only refusals are counted, and the fourth round no longer sends it.
    for (int flush = 1; flush <= 4; ++flush) ASSERT_TRUE(q.flush());
    EXPECT_EQ(state(1), "pending 4 -") << "the fourth refusal leaves it pending";
    EXPECT_THAT(state(2), HasSubstr("synced 2 ")) << "accepted on its third try";
    ASSERT_TRUE(q.flush());
    EXPECT_EQ(state(1), "failed 5 -");
    EXPECT_EQ(Cell("SELECT error_message FROM " + q.table + " WHERE id = 1"), "title too long");
    // A sixth flush must leave the request count at five, since only pending rows are picked up.
    ASSERT_TRUE(q.flush());
    EXPECT_EQ(RequestsTo(q.path(1)).size(), 5u) << "a failed edit is not sent again";
  }
  // Seven refusals are logged: five for item 1 and two for item 2.
  EXPECT_EQ(log_.WithMessage("asset label writeback failed").size(), 7u);
  // The asset queue logs the error under "err", the other two under "error"; the attribute names
  // come from each queue's spec.
  EXPECT_THAT(log_.WithMessage("asset label writeback failed")[0], HasSubstr(R"("public_id":"a 1","err":)"));
  EXPECT_THAT(log_.WithMessage("material label writeback failed")[0], HasSubstr(R"("material_id":1,"error":)"));
  EXPECT_THAT(log_.WithMessage("label writeback failed")[0], HasSubstr(R"("public_id":"p/1","error":)"));
}

TEST_F(LabelWritebackTest, AFailedWriteBesideTheQueueIsLoggedAndTheEditKept) {
  // The trigger aborts updates of the mirror only. The insert into the queue still goes through,
  // so QueueEdit reports success and the failed mirror update is just logged.
  ASSERT_TRUE(db_->Exec(ctx_, "CREATE TRIGGER locked BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'catalogue "
                              "locked'); END"));
  ASSERT_TRUE(products_->QueueEdit(ctx_, "p/1", "New title", std::nullopt));
  EXPECT_THAT(log_.WithMessage("label writeback: catalogue update failed"),
              ElementsAre(AllOf(HasSubstr(R"("public_id":"p/1")"), HasSubstr("catalogue locked"))));

  // This one blocks updates of the queue table, so the backend accepts the edit but the row can't
  // be marked as synced. The flush still succeeds, and the row stays pending.
  ASSERT_TRUE(db_->Exec(ctx_, "CREATE TRIGGER stuck BEFORE UPDATE ON label_writeback_queue BEGIN SELECT "
                              "RAISE(ABORT, 'queue locked'); END"));
  server_->Script("PATCH", "/v1/api/brenk/catalog/products/p%2F1/label/", {Json(200, "{}")});
  ASSERT_TRUE(products_->Flush(ctx_));
  EXPECT_THAT(log_.WithMessage("label writeback: accepted entry not marked synced"),
              ElementsAre(HasSubstr("queue locked")));
  EXPECT_EQ(products_->PendingCount(ctx_), 1) << "sent again on the next flush";
}

TEST_F(LabelWritebackTest, AFlushSendsTheFiftyOldestPendingEdits) {
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(products_->QueueEdit(ctx_, "p-" + std::to_string(i), "T", std::nullopt));
  // The edit of p-0 has row ID 1, so IDs 31 to 60 are p-30 to p-59. Dating them a day back makes
  // creation time and row ID disagree, which shows that a flush orders by time.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE label_writeback_queue SET created_at = datetime('now', '-1 day') WHERE id > 30"));
  server_->On("PATCH", "/v1/api/brenk/catalog/products/p-0/label/", [](const auto&) { return Json(200, "{}"); });
  for (int i = 0; i < 60; ++i) {
    server_->Script("PATCH", "/v1/api/brenk/catalog/products/p-" + std::to_string(i) + "/label/", {Json(200, "{}")});
  }
  ASSERT_TRUE(products_->Flush(ctx_));
  // The batch is the 30 older edits and 20 of the newer ones, which leaves 10 for the second
  // flush.
  EXPECT_EQ(server_->Requests().size(), 50u);
  EXPECT_EQ(server_->Requests().front().path, "/v1/api/brenk/catalog/products/p-30/label/") << "oldest first";
  EXPECT_EQ(products_->PendingCount(ctx_), 10);
  ASSERT_TRUE(products_->Flush(ctx_));
  EXPECT_EQ(products_->PendingCount(ctx_), 0);

  // With the table gone, Flush and QueueEdit return errors, while PendingCount has no way to
  // report one and gives 0.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE label_writeback_queue"));
  EXPECT_FALSE(products_->Flush(ctx_)) << "an unreadable queue fails the flush";
  EXPECT_EQ(products_->PendingCount(ctx_), 0);
  EXPECT_FALSE(products_->QueueEdit(ctx_, "p/1", "Lost", std::nullopt));
  EXPECT_EQ(Cell("SELECT label_title FROM products"), "Old title") << "no queue entry, no local change";
}

}  // namespace
}  // namespace qb::connect::testing
