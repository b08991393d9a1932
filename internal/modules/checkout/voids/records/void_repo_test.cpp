/*
 * Runs voidRepo against the fixture's database and checks what survives a save, a load, a prune
 * and a failure. Tests that need storage first point repo_ at db_, then write through the repo and
 * compare either the loaded records or direct counts of the table rows. Fixed times make the prune
 * cutoff predictable. The remaining tests cover a repo without a database and the schema that the
 * SQL statements depend on.
 */
#include "internal/modules/checkout/voids/records/void_repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/modules/checkout/testing/times.h"
#include "internal/modules/checkout/testing/void_fixture.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Time = std::chrono::system_clock::time_point;

using testing::At;

// The repo starts without a database, so a test must assign repo_ before using it; otherwise its
// writes would succeed and store nothing.
class VoidRepoTest : public testing::VoidDatabaseTest {
 protected:
  // Reduces a load to its ids in order, so one comparison covers both which records survive and
  // how they are sorted. Loading also prunes, so calling this changes the tables. It uses EXPECT
  // because GoogleTest's fatal assertions cannot be used in a function that returns a value.
  std::vector<std::string> Loaded(Time now) {
    auto records = repo_.loadAll(ctx_, now);
    EXPECT_TRUE(records) << records.error().Message();
    std::vector<std::string> ids;
    for (const VoidRecord& r : *records) ids.push_back(r.ClientRequestID);
    return ids;
  }

  voidRepo repo_{nullptr};
};

// Gives each column of order_voids a value other than its default, so a column forgotten in the
// write or the read shows up as a difference. Returns stay empty because save does not write them.
VoidRecord Full() {
  return VoidRecord{
      .ClientRequestID = "c-1", .VoidID = "v-1", .Kind = "order", .StoreID = "s", .OrderID = "o", .OrderNumber = "A-1",
      .OfflineKey = "k", .ClientRef = "ref", .TabID = "tab", .ReasonCode = "other", .ReasonNote = "note",
      .Phase = "synced", .Status = "completed", .Offline = true, .OccurredAt = At("2026-03-01T10:00:00.123456789Z"),
      .RequestedBy = "Ada L", .RequestedEmail = "ada@example.com", .RequestedID = "7",
      .Target = {.AnalyticsActor = {.UserID = "u", .StoreID = "s", .OrgID = "org", .SessionID = "sess"},
                 .OrderID = "o", .OrderNumber = "A-1", .CreatedAt = At("2026-03-01T09:00:00.5Z"), .Total = "10.00",
                 .Currency = "NGN", .Items = {{.Name = "Tea", .Quantity = "2", .UnitPrice = "5.00", .Total = "10.00"}},
                 .Payments = {{.ID = "1", .Method = "cash", .Name = "Cash", .Amount = "10.00", .Paid = true}},
                 .PosPayBound = true},
      .Wire = VoidWire{.ID = "v-1", .Status = "completed",
                       .TillRefunds = {{.PaymentID = "1", .Method = "cash", .Amount = "10.00", .Status = "required"}}},
      .SlipKey = "void-local-c-1", .SlipPrinted = true, .Error = "e", .Attempts = 3,
      .CreatedAt = At("2026-03-01T10:00:01Z"), .UpdatedAt = At("2026-03-01T10:00:02Z")};
}

TEST_F(VoidRepoTest, SavesEveryFieldAndKeepsTheFirstCreatedAt) {
  repo_ = voidRepo(db_);
  VoidRecord record = Full();
  ASSERT_TRUE(repo_.save(ctx_, record));
  VoidReturn ret{.PaymentID = "1", .Method = "cash", .Amount = "10.00", .Reference = "till-return:v-1:1",
                 .ConfirmedAt = At("2026-03-01T11:00:00Z")};
  ASSERT_TRUE(repo_.upsertReturn(ctx_, "c-1", ret));
  // The second confirmation has the same key but a new amount, flag and time. The amount and flag
  // must replace the old ones, while the time must not.
  VoidReturn again = ret;
  again.Synced = true;
  again.Amount = "10";
  again.ConfirmedAt = At("2026-03-02T11:00:00Z");
  ASSERT_TRUE(repo_.upsertReturn(ctx_, "c-1", again));

  VoidRecord second = record;
  second.Phase = "dismissed";
  second.Attempts = 4;
  // A later creation time that the second save has to ignore.
  second.CreatedAt = At("2027-01-01T00:00:00Z");
  second.UpdatedAt = At("2026-03-03T00:00:00Z");
  ASSERT_TRUE(repo_.save(ctx_, second));

  // The record is now dismissed, but it was updated only one day before this load, so the prune
  // leaves it alone.
  auto loaded = repo_.loadAll(ctx_, At("2026-03-04T00:00:00Z"));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  // Expects the second save's fields with the first save's creation time, and the second return
  // with the first confirmation time.
  VoidRecord want = second;
  want.CreatedAt = record.CreatedAt;
  again.ConfirmedAt = ret.ConfirmedAt;
  want.Returns = {{"1", again}};
  EXPECT_EQ(loaded->front(), want);

  std::string occurred_at;
  // Reads the column directly to show that the stored text keeps all nine fractional digits.
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT occurred_at FROM order_voids").Scan(occurred_at));
  EXPECT_EQ(occurred_at, "2026-03-01T10:00:00.123456789Z");

  ASSERT_TRUE(repo_.deleteReturn(ctx_, "c-1", "1"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_void_returns"), 0);
  // The return is put back so that remove has a row to delete in both tables. Counts cannot be
  // negative, so a sum of 0 means that both are empty.
  ASSERT_TRUE(repo_.upsertReturn(ctx_, "c-1", ret));
  ASSERT_TRUE(repo_.remove(ctx_, "c-1"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_voids") + Count("SELECT COUNT(*) FROM order_void_returns"), 0);
}

TEST_F(VoidRepoTest, PruneAtLoadSparesRecentAndUnplacedOfflineVoids) {
  repo_ = voidRepo(db_);
  Time now = At("2026-06-30T12:00:00Z");
  struct Row {
    const char* id;
    const char* phase;
    bool offline;
    const char* void_id;
    std::chrono::hours age;
  };
  // With the cutoff at 2026-05-31T12:00:00Z, the dismissed row aged 31 days is pruned and the one
  // aged 29 days stays. Of the two old offline rows only the one with a void id goes, and the
  // synced row stays at 90 days because it was never dismissed.
  const Row rows[] = {
      {"dismissed-31d", "dismissed", false, "v1", 31 * 24h},
      {"dismissed-29d", "dismissed", false, "v2", 29 * 24h},
      {"offline-unplaced-old", "dismissed", true, "", 400 * 24h},
      {"offline-placed-old", "dismissed", true, "v3", 31 * 24h},
      {"synced-old", "synced", false, "v4", 90 * 24h},
  };
  Time created = At("2026-01-01T00:00:00Z");
  for (const Row& row : rows) {
    VoidRecord r{.ClientRequestID = row.id, .VoidID = row.void_id, .Kind = "order", .Phase = row.phase,
                 .Offline = row.offline, .CreatedAt = created, .UpdatedAt = now - row.age};
    // Creation times one second apart make the load order follow the order of the table above.
    created += 1s;
    ASSERT_TRUE(repo_.save(ctx_, r));
    ASSERT_TRUE(repo_.upsertReturn(ctx_, row.id, VoidReturn{.PaymentID = "1", .ConfirmedAt = now}));
  }
  EXPECT_THAT(Loaded(now), ElementsAre("dismissed-29d", "offline-unplaced-old", "synced-old"));
  // Five returns were saved, one per record, and the two pruned records took theirs along.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_void_returns"), 3);
}

TEST_F(VoidRepoTest, UnreadableColumnsLoadAsEmpty) {
  repo_ = voidRepo(db_);
  // Row "a" has a wire that is not JSON, "b" a broken target and no wire, and "c" a readable
  // target beside a wire whose id is a number.
  for (auto [id, target, wire] : {std::tuple{"a", "{}", "not json"}, std::tuple{"b", "{broken", ""},
                                  std::tuple{"c", R"({"OrderNumber": "A-9"})", R"({"id": 5})"}}) {
    // Inserted directly because save would write only well-formed text. The id's letter ends
    // created_at, which makes it no valid time but still sorts a, b, c as text. The phase is
    // synced, so the garbage in updated_at cannot get a row pruned.
    ASSERT_TRUE(db_->Exec(ctx_,
                          "INSERT INTO order_voids (client_request_id, kind, phase, target, wire, created_at, "
                          "updated_at) VALUES (?, 'order', 'synced', ?, ?, ?, 'garbage')",
                          id, target, wire, std::string("2026-01-01T00:00:0") + id[0]));
  }
  auto loaded = repo_.loadAll(ctx_, At("2026-01-02T00:00:00Z"));
  ASSERT_TRUE(loaded) << loaded.error().Message();
  ASSERT_EQ(loaded->size(), 3u);
  for (const VoidRecord& r : *loaded) {
    EXPECT_FALSE(r.Wire) << r.ClientRequestID;
    // The unreadable time loads as the default time point instead of failing the row.
    EXPECT_EQ(r.UpdatedAt, Time{});
  }
  EXPECT_EQ((*loaded)[0].Target, VoidTarget{});
  EXPECT_EQ((*loaded)[1].Target, VoidTarget{});
  // A wire that cannot be decoded does not cost the record its target.
  EXPECT_EQ((*loaded)[2].Target.OrderNumber, "A-9");
}

TEST_F(VoidRepoTest, SettingsRows) {
  repo_ = voidRepo(db_);
  EXPECT_FALSE(repo_.getSetting(ctx_, "void.shift.7|ada@example.com"));
  ASSERT_TRUE(repo_.setSetting(ctx_, "void.shift.7|ada@example.com", R"({"opened_at":"x"})"));
  // Writing the same key again must replace the value rather than fail on the existing row.
  ASSERT_TRUE(repo_.setSetting(ctx_, "void.shift.7|ada@example.com", R"({"opened_at":"y"})"));
  EXPECT_EQ(repo_.getSetting(ctx_, "void.shift.7|ada@example.com"), R"({"opened_at":"y"})");
}

TEST_F(VoidRepoTest, WithoutADatabaseEverythingIsANoOp) {
  voidRepo none(nullptr);
  EXPECT_TRUE(none.save(ctx_, Full()));
  EXPECT_TRUE(none.remove(ctx_, "c-1"));
  EXPECT_TRUE(none.upsertReturn(ctx_, "c-1", VoidReturn{.PaymentID = "1"}));
  EXPECT_TRUE(none.deleteReturn(ctx_, "c-1", "1"));
  EXPECT_TRUE(none.setSetting(ctx_, "k", "v"));
  EXPECT_FALSE(none.getSetting(ctx_, "k"));
  auto loaded = none.loadAll(ctx_, At("2026-01-01T00:00:00Z"));
  // Without a database a load is a success with no records, so callers need no special case for
  // it.
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->empty());
}

TEST_F(VoidRepoTest, FailuresNameTheirStep) {
  repo_ = voidRepo(db_);
  // Without this table the first statement of both loadAll and remove fails, so their errors must
  // name the returns step and not the voids step. Only the prefixes are compared, as the rest is
  // the database's own text.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE order_void_returns"));
  auto loaded = repo_.loadAll(ctx_, At("2026-01-01T00:00:00Z"));
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error().Message(), ::testing::StartsWith("prune void returns: "));
  auto removed = repo_.remove(ctx_, "c-1");
  ASSERT_FALSE(removed);
  EXPECT_THAT(removed.error().Message(), ::testing::StartsWith("delete void returns: "));
  auto saved = repo_.upsertReturn(ctx_, "c-1", VoidReturn{.PaymentID = "1"});
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error().Message(), ::testing::StartsWith("save void return: "));
}

// A record must never lose its refund confirmations while it stays: the
// cashier would hand the same money back twice.
TEST_F(VoidRepoTest, DeletingIsAllOrNothing) {
  repo_ = voidRepo(db_);
  Time now = At("2026-06-30T12:00:00Z");
  // Updated 40 days before now and dismissed, so the load below will try to prune it.
  ASSERT_TRUE(repo_.save(ctx_, VoidRecord{.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "dismissed",
                                          .UpdatedAt = now - 40 * 24h}));
  ASSERT_TRUE(repo_.upsertReturn(ctx_, "c", VoidReturn{.PaymentID = "1", .ConfirmedAt = now}));
  // The trigger blocks deletes from order_voids only. In remove and in the prune, the returns are
  // therefore deleted first and the next statement fails, which is the case a rollback has to
  // repair.
  ASSERT_TRUE(db_->Exec(ctx_, "CREATE TRIGGER keep BEFORE DELETE ON order_voids BEGIN SELECT RAISE(ABORT, 'held'); END"));

  auto removed = repo_.remove(ctx_, "c");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().Message(), "delete void: held");
  auto loaded = repo_.loadAll(ctx_, now);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().Message(), "prune voids: held");
  // The return is still there after both failed attempts, so each transaction undid its first
  // delete.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_void_returns"), 1);
}

TEST_F(VoidRepoTest, SchemaHasEveryColumnDefaultAndIndex) {
  // Renders each column as one string, such as "payment_id TEXT NOT NULL PK2". The number after PK
  // is the column's place in the primary key; SQLite reports 0 for columns outside it, and these
  // get no suffix.
  auto columns = [&](const char* table) {
    std::vector<std::string> out;
    auto rows = db_->Query(ctx_, std::string("SELECT name, type, \"notnull\", COALESCE(dflt_value, ''), pk FROM "
                                             "pragma_table_info('") + table + "')");
    EXPECT_TRUE(rows);
    while (rows->Next()) {
      std::string name, type, dflt;
      std::int64_t notnull = 0, pk = 0;
      EXPECT_TRUE(rows->Scan(name, type, notnull, dflt, pk));
      out.push_back(name + " " + type + (notnull ? " NOT NULL" : "") + (dflt.empty() ? "" : " DEFAULT " + dflt) +
                    (pk ? " PK" + std::to_string(pk) : ""));
    }
    return out;
  };
  // ElementsAre also fixes the column order. The defaults matter to inserts that name only some
  // columns, as the one for unreadable columns above does with seven.
  EXPECT_THAT(columns("order_voids"),
              ElementsAre("client_request_id TEXT PK1", "void_id TEXT NOT NULL DEFAULT ''", "kind TEXT NOT NULL",
                          "store_id TEXT NOT NULL DEFAULT ''", "order_id TEXT NOT NULL DEFAULT ''",
                          "order_number TEXT NOT NULL DEFAULT ''", "offline_key TEXT NOT NULL DEFAULT ''",
                          "client_ref TEXT NOT NULL DEFAULT ''", "tab_id TEXT NOT NULL DEFAULT ''",
                          "reason_code TEXT NOT NULL DEFAULT ''", "reason_note TEXT NOT NULL DEFAULT ''",
                          "phase TEXT NOT NULL", "status TEXT NOT NULL DEFAULT ''",
                          "offline INTEGER NOT NULL DEFAULT 0", "occurred_at TEXT NOT NULL DEFAULT ''",
                          "requested_by TEXT NOT NULL DEFAULT ''", "requested_email TEXT NOT NULL DEFAULT ''",
                          "requested_id TEXT NOT NULL DEFAULT ''", "target TEXT NOT NULL DEFAULT '{}'",
                          "wire TEXT NOT NULL DEFAULT ''", "slip_key TEXT NOT NULL DEFAULT ''",
                          "slip_printed INTEGER NOT NULL DEFAULT 0", "error TEXT NOT NULL DEFAULT ''",
                          "attempts INTEGER NOT NULL DEFAULT 0", "created_at TEXT NOT NULL", "updated_at TEXT NOT NULL"));
  // The two-column primary key is what the ON CONFLICT clause in upsertReturn relies on; SQLite
  // rejects that clause without a matching unique key.
  EXPECT_THAT(columns("order_void_returns"),
              ElementsAre("client_request_id TEXT NOT NULL PK1", "payment_id TEXT NOT NULL PK2",
                          "method TEXT NOT NULL DEFAULT ''", "amount TEXT NOT NULL DEFAULT ''",
                          "reference TEXT NOT NULL DEFAULT ''", "local_only INTEGER NOT NULL DEFAULT 0",
                          "synced INTEGER NOT NULL DEFAULT 0", "confirmed_at TEXT NOT NULL"));
  std::vector<std::string> indexes;
  // Origin 'c' keeps only indexes made by CREATE INDEX and leaves out the one SQLite adds for the
  // primary key. Each row joins an index's name with its columns.
  auto rows = db_->Query(ctx_,
                         "SELECT il.name || '(' || group_concat(ii.name, ',') || ')' FROM pragma_index_list('order_voids') "
                         "il, pragma_index_info(il.name) ii WHERE il.origin = 'c' GROUP BY il.name ORDER BY il.name");
  ASSERT_TRUE(rows);
  while (rows->Next()) indexes.push_back(*rows->Get<std::string>(0));
  // The first index covers the phase and updated_at columns that the prune filters on.
  EXPECT_THAT(indexes, ElementsAre("idx_order_voids_phase(phase,updated_at)", "idx_order_voids_void(void_id)"));
}

}  // namespace
}  // namespace qb::checkout
