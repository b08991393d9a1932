// The tables of the cloud link, the checkout engine and the void engine as the
// migrations leave them, the indexes their frequent queries need, and the
// upgrade of a database that only has the print pipeline's tables.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "internal/store/embedded_migrations.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::store {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAreArray;

// Gives each test its own database file and turns the schema SQLite reports into plain text lines
// that can be compared with expected ones. The tests apply the migrations themselves, either the
// full set or a chosen part through Migrate().
class SchemaTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes googletest skip the test body, so the tests can use store_
  // without checking it.
  void SetUp() override {
    auto opened = Open(dir_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    store_ = std::move(*opened);
  }

  // Takes the files as an argument so that a test can stop at a partial schema and upgrade it
  // later, as the print pipeline test does.
  Status Migrate(const embed::FileTree& files) {
    return RunMigrationsFS(ctx_, store_->DB(), files, logging::Discard());
  }

  // Collects the first column of each row. A NULL comes back as "", so a query that must tell NULL
  // from empty text has to do so in its SQL, as the dump below does with quote(). A failed query
  // fails the test without ending it and gives an empty list.
  template <typename... Args>
  std::vector<std::string> Strings(const std::string& sql, Args&&... args) {
    std::vector<std::string> values;
    auto rows = store_->Query(ctx_, sql, std::forward<Args>(args)...);
    EXPECT_TRUE(rows) << sql << ": " << rows.error().Message();
    while (rows && rows->Next()) values.push_back(rows->template Get<std::optional<std::string>>(0)->value_or(""));
    // Next() returns false at the end and on a failure alike, so only Err() shows whether the list
    // is complete.
    if (rows) {
      EXPECT_TRUE(rows->Err()) << sql;
    }
    return values;
  }

  // One line per column, "name TYPE NOT NULL DEFAULT x PRIMARY KEY
  // REFERENCES t(c)", then a line for a primary key of several columns.
  std::vector<std::string> Columns(const std::string& table) {
    const bool autoincrement =
        !Strings("SELECT name FROM sqlite_schema WHERE name = ? AND sql LIKE '%AUTOINCREMENT%'", table).empty();
    // Maps a column to what it references: for collection_members it holds collection_id with
    // "collections(id)".
    std::map<std::string, std::string> references;
    // The names from, table and to are SQL keywords and must stay quoted. Reading these rows to
    // the end closes them, which frees the one connection for the next query.
    auto fks = store_->Query(
        ctx_, "SELECT \"from\", \"table\" || '(' || \"to\" || ')' FROM pragma_foreign_key_list(?)", table);
    while (fks && fks->Next()) references[*fks->Get<std::string>(0)] = *fks->Get<std::string>(1);

    // A column half rendered: the key and reference suffixes can be added only after all columns
    // have been read. The key is the column's position in the primary key counted from 1, or 0
    // when it is not part of it.
    struct Column {
      std::string text;
      std::string name;
      int key;
    };
    std::vector<Column> columns;
    // Ordering by cid keeps the table's own column order, and the tests compare the lines in that
    // order.
    auto rows = store_->Query(ctx_,
                              "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                              table);
    while (rows && rows->Next()) {
      std::string name, type;
      std::int64_t not_null = 0, key = 0;
      // SQLite gives NULL when the column has no default and otherwise the default's SQL text. A
      // text default therefore keeps its quotes, and DEFAULT '' stays distinct from having no
      // default.
      std::optional<std::string> default_value;
      EXPECT_TRUE(rows->Scan(name, type, not_null, default_value, key));
      // A column status of type TEXT with not_null 1 and the default 'active' becomes "status TEXT
      // NOT NULL DEFAULT 'active'".
      std::string text = name + " " + type;
      if (not_null) text += " NOT NULL";
      if (default_value) text += " DEFAULT " + *default_value;
      columns.push_back({text, name, static_cast<int>(key)});
    }
    std::map<int, std::string> key_columns;  // by position in the key
    // The map sorts by key position, so a composite key is listed in key order even if the table
    // declares its columns in another order.
    for (const Column& c : columns) {
      if (c.key > 0) key_columns[c.key] = c.name;
    }
    std::vector<std::string> keys;
    for (const auto& [position, name] : key_columns) keys.push_back(name);
    std::vector<std::string> lines;
    for (Column& c : columns) {
      // A single key column is marked on its own line, for example "id INTEGER PRIMARY KEY
      // AUTOINCREMENT". With several key columns none is marked here and the extra last line names
      // them all.
      if (c.key > 0 && keys.size() == 1) c.text += autoincrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
      if (references.contains(c.name)) c.text += " REFERENCES " + references[c.name];
      lines.push_back(c.text);
    }
    // For payment_methods_cache the keys are store_id and method_id, which gives "PRIMARY KEY
    // (store_id, method_id)" after the last column.
    if (keys.size() > 1) lines.push_back(fmt::format("PRIMARY KEY ({})", fmt::join(keys, ", ")));
    return lines;
  }

  // One line per index other than the primary key's: "UNIQUE (c)" for a
  // UNIQUE column, else "[UNIQUE ]name (columns)[ WHERE condition]".
  std::vector<std::string> Indexes(const std::string& table) {
    std::vector<std::string> lines;
    // The origin is 'c' for CREATE INDEX, 'u' for a UNIQUE constraint and 'pk' for a primary key.
    // The inner ORDER BY seqno feeds group_concat the columns in index order. Sorting by name puts
    // the constraint indexes, which SQLite names sqlite_autoindex_, after those starting with
    // idx_, so "UNIQUE (public_id)" ends the expected list of products.
    auto rows = store_->Query(ctx_,
                              "SELECT il.name, il.\"unique\", il.origin, "
                              "(SELECT group_concat(name, ', ') FROM "
                              "(SELECT name FROM pragma_index_info(il.name) ORDER BY seqno)), "
                              "(SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = il.name) "
                              "FROM pragma_index_list(?) il WHERE il.origin <> 'pk' ORDER BY il.name",
                              table);
    while (rows && rows->Next()) {
      std::string name, origin, columns;
      std::int64_t unique = 0;
      // NULL for an index that SQLite made itself for a constraint, since no CREATE INDEX text
      // exists for it.
      std::optional<std::string> sql;
      EXPECT_TRUE(rows->Scan(name, unique, origin, columns, sql));
      // The name of such an index is generated by SQLite, so the line shows only its columns.
      // Leaving the loop step here also keeps the code below from reading the missing SQL text.
      if (origin == "u") {
        lines.push_back(fmt::format("UNIQUE ({})", columns));
        continue;
      }
      std::string line = fmt::format("{}{} ({})", unique ? "UNIQUE " : "", name, columns);
      // Only CREATE INDEX entries get this far, so the text is present. The condition is copied as
      // the migration wrote it, from the first upper-case WHERE to the end, so its spacing and
      // letter case must match the expected line too.
      if (const auto where = sql->find("WHERE"); where != std::string::npos) {
        line += " " + sql->substr(where);
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Asks SQLite how it would run the statement without running it. Column 3 of each plan row is
  // the readable description, and each step ends in a newline, so a pattern can also check how
  // many steps there are.
  std::string Plan(const std::string& sql) {
    std::string text;
    auto rows = store_->Query(ctx_, "EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(rows) << sql << ": " << rows.error().Message();
    while (rows && rows->Next()) text += *rows->Get<std::string>(3) + "\n";
    return text;
  }

  // Declared before store_ and so destroyed after it: the directory outlasts the open database.
  testsupport::TempDir dir_;
  Context ctx_ = Context::Background();
  std::unique_ptr<SQLiteStore> store_;
};

// What one table must look like, written in the exact line formats of Columns() and Indexes(). The
// order of the lines counts as well.
struct TableSchema {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::string> indexes;
};

// The expected schema, used both by the column and index test and by the upgrade test. Columns
// stand in table order, so one added with ALTER TABLE ADD COLUMN belongs after the existing
// columns, before a "PRIMARY KEY (...)" line if there is one. Indexes are sorted by name, with the
// unnamed UNIQUE lines last.
const std::vector<TableSchema>& CloudAndCheckoutTables() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<TableSchema> tables = {
      {"brenk_auth",
       {"id INTEGER PRIMARY KEY", "device_id TEXT NOT NULL", "store_id TEXT NOT NULL", "access_token TEXT NOT NULL",
        "refresh_token TEXT NOT NULL", "expires_at DATETIME NOT NULL", "paired_at DATETIME DEFAULT datetime('now')",
        "updated_at DATETIME DEFAULT datetime('now')"},
       {"UNIQUE idx_brenk_auth_single (id)"}},
      {"products",
       {"id TEXT PRIMARY KEY", "public_id TEXT NOT NULL", "name TEXT NOT NULL", "label_title TEXT",
        "label_description TEXT", "price TEXT", "price_currency TEXT", "barcode TEXT", "category_name TEXT",
        "headline_image_url TEXT", "enabled INTEGER DEFAULT 1", "updated_at DATETIME",
        "synced_at DATETIME DEFAULT datetime('now')", "category_id TEXT", "product_type TEXT DEFAULT 'PRODUCT'",
        "content_classes TEXT", "min_age INTEGER", "is_explicit INTEGER NOT NULL DEFAULT 0"},
       {"idx_products_category (category_id)", "idx_products_name (name)", "idx_products_updated (updated_at)",
        "UNIQUE (public_id)"}},
      {"label_writeback_queue",
       {"id INTEGER PRIMARY KEY AUTOINCREMENT", "product_public_id TEXT NOT NULL", "label_title TEXT",
        "label_description TEXT", "created_at DATETIME DEFAULT datetime('now')", "synced_at DATETIME",
        "status TEXT DEFAULT 'pending'", "error_message TEXT", "attempts INTEGER DEFAULT 0"},
       {"idx_label_writeback_pending (status) WHERE status = 'pending'"}},
      {"materials",
       {"id INTEGER PRIMARY KEY", "name TEXT NOT NULL", "label_title TEXT", "label_description TEXT", "price TEXT",
        "price_currency TEXT", "barcode TEXT", "category_name TEXT", "unit TEXT", "headline_image_url TEXT",
        "enabled INTEGER DEFAULT 1", "updated_at DATETIME", "synced_at DATETIME DEFAULT datetime('now')",
        "canonical_id TEXT", "canonical_name TEXT", "canonical_aliases TEXT NOT NULL DEFAULT '[]'",
        "canonical_version INTEGER NOT NULL DEFAULT 0", "canonical_preferred INTEGER NOT NULL DEFAULT 1",
        "requires_store_association INTEGER NOT NULL DEFAULT 0"},
       {"idx_materials_canonical (canonical_id)", "idx_materials_name (name)", "idx_materials_updated (updated_at)"}},
      {"supply_sync_state", {"name TEXT PRIMARY KEY", "cursor TEXT NOT NULL"}, {}},
      {"material_label_writeback_queue",
       {"id INTEGER PRIMARY KEY AUTOINCREMENT", "material_id INTEGER NOT NULL", "label_title TEXT",
        "label_description TEXT", "created_at DATETIME DEFAULT datetime('now')", "synced_at DATETIME",
        "status TEXT DEFAULT 'pending'", "error_message TEXT", "attempts INTEGER DEFAULT 0"},
       {"idx_material_label_writeback_pending (status) WHERE status = 'pending'"}},
      {"batches",
       {"id TEXT PRIMARY KEY", "batch_number TEXT NOT NULL", "batch_type TEXT NOT NULL", "material_id INTEGER",
        "material_name TEXT", "product_id INTEGER", "product_name TEXT", "product_public_id TEXT",
        "current_quantity TEXT NOT NULL DEFAULT '0'", "unit TEXT", "status TEXT NOT NULL DEFAULT 'available'",
        "expiry_date TEXT", "manufacture_date TEXT", "updated_at DATETIME",
        "synced_at DATETIME DEFAULT datetime('now')"},
       {"idx_batches_fefo (expiry_date, synced_at)",
        "idx_batches_material (material_id) WHERE material_id IS NOT NULL",
        "idx_batches_product (product_id) WHERE product_id IS NOT NULL", "idx_batches_updated (updated_at)"}},
      {"assets",
       {"id INTEGER PRIMARY KEY", "public_id TEXT NOT NULL", "name TEXT NOT NULL", "asset_code TEXT NOT NULL",
        "label_title TEXT", "label_description TEXT", "description TEXT", "category_name TEXT", "serial_number TEXT",
        "manufacturer TEXT", "model_name TEXT", "status TEXT NOT NULL DEFAULT 'active'", "condition TEXT",
        "updated_at DATETIME", "synced_at DATETIME DEFAULT datetime('now')"},
       {"idx_assets_code (asset_code)", "idx_assets_name (name)", "idx_assets_updated (updated_at)",
        "UNIQUE (public_id)"}},
      {"asset_label_writeback_queue",
       {"id INTEGER PRIMARY KEY AUTOINCREMENT", "public_id TEXT NOT NULL", "label_title TEXT",
        "label_description TEXT", "created_at DATETIME DEFAULT datetime('now')", "synced_at DATETIME",
        "status TEXT DEFAULT 'pending'", "error_message TEXT", "attempts INTEGER DEFAULT 0"},
       {"idx_asset_wb_unsynced (synced_at) WHERE synced_at IS NULL"}},
      {"recent_emails",
       {"email TEXT NOT NULL PRIMARY KEY", "last_used INTEGER NOT NULL DEFAULT strftime('%s', 'now')"},
       {}},
      {"user_preferences",
       {"email TEXT NOT NULL PRIMARY KEY", "last_mode TEXT NOT NULL DEFAULT 'checkout'",
        "last_store_id TEXT NOT NULL DEFAULT ''", "updated_at INTEGER NOT NULL DEFAULT strftime('%s', 'now')"},
       {}},
      {"checkout_products",
       {"product_id TEXT PRIMARY KEY", "name TEXT NOT NULL", "price TEXT", "currency TEXT", "barcode TEXT",
        "category_id TEXT", "product_type TEXT DEFAULT 'PRODUCT'", "available_stock TEXT",
        "variable_price INTEGER DEFAULT 0", "headline_image_url TEXT", "synced_at DATETIME DEFAULT datetime('now')",
        "on_demand INTEGER DEFAULT 0", "station_id TEXT", "minimum_price_point TEXT", "maximum_price_point TEXT",
        "allow_fractions INTEGER NOT NULL DEFAULT 0", "content_classes TEXT", "min_age INTEGER",
        "is_explicit INTEGER NOT NULL DEFAULT 0"},
       {"idx_checkout_products_barcode (barcode)", "idx_checkout_products_category (category_id)",
        "idx_checkout_products_name (name)", "idx_checkout_products_station (station_id)"}},
      {"checkout_categories",
       {"category_id TEXT PRIMARY KEY", "name TEXT NOT NULL", "slug TEXT", "child_ids TEXT NOT NULL DEFAULT '[]'",
        "synced_at DATETIME NOT NULL DEFAULT datetime('now')"},
       {}},
      {"checkout_product_options",
       {"product_id TEXT PRIMARY KEY", "options_json TEXT NOT NULL",
        "synced_at DATETIME NOT NULL DEFAULT datetime('now')"},
       {}},
      {"draft_tabs",
       {"id TEXT PRIMARY KEY", "label TEXT NOT NULL", "snapshot TEXT NOT NULL", "created_at DATETIME NOT NULL"},
       {"idx_draft_tabs_created_at (created_at)"}},
      {"stations",
       {"station_id TEXT PRIMARY KEY", "name TEXT NOT NULL", "printers TEXT NOT NULL",
        "synced_at DATETIME DEFAULT datetime('now')", "host_device_id TEXT NOT NULL DEFAULT ''",
        "host_device_name TEXT NOT NULL DEFAULT ''"},
       {}},
      {"offline_orders",
       {"id TEXT PRIMARY KEY", "idempotency_key TEXT NOT NULL", "local_ref TEXT NOT NULL", "store_id TEXT NOT NULL",
        "payload TEXT NOT NULL", "status TEXT NOT NULL DEFAULT 'queued'", "attempts INTEGER NOT NULL DEFAULT 0",
        "last_error TEXT", "stock_flagged INTEGER NOT NULL DEFAULT 0", "synced_order_id TEXT",
        "synced_order_number TEXT", "created_at DATETIME DEFAULT datetime('now')", "synced_at DATETIME"},
       {"idx_offline_orders_created (created_at, id)", "UNIQUE idx_offline_orders_idempotency (idempotency_key)",
        "idx_offline_orders_pending (status, created_at) WHERE status IN ('queued', 'syncing')",
        "idx_offline_orders_status (status)"}},
      {"payment_methods_cache",
       {"store_id TEXT NOT NULL", "method_id INTEGER NOT NULL", "name TEXT NOT NULL",
        "type_id INTEGER NOT NULL DEFAULT 0", "type_code TEXT NOT NULL DEFAULT ''",
        "type_name TEXT NOT NULL DEFAULT ''", "is_active INTEGER NOT NULL DEFAULT 1",
        "synced_at DATETIME DEFAULT datetime('now')", "PRIMARY KEY (store_id, method_id)"},
       {}},
      {"fulfillment_channels_cache",
       {"store_id TEXT NOT NULL", "channel_id TEXT NOT NULL", "name TEXT NOT NULL",
        "code TEXT NOT NULL DEFAULT ''", "is_active INTEGER NOT NULL DEFAULT 1",
        "synced_at DATETIME DEFAULT datetime('now')", "PRIMARY KEY (store_id, channel_id)"},
       {}},
      {"customers_cache",
       {"store_id TEXT NOT NULL", "customer_id TEXT NOT NULL", "name TEXT NOT NULL DEFAULT ''",
        "phone TEXT NOT NULL DEFAULT ''", "store_credit TEXT NOT NULL DEFAULT ''",
        "synced_at DATETIME DEFAULT datetime('now')", "PRIMARY KEY (store_id, customer_id)"},
       {}},
      {"active_cart",
       {"id TEXT PRIMARY KEY", "snapshot TEXT NOT NULL", "updated_at DATETIME DEFAULT datetime('now')"},
       {}},
      {"collections",
       {"id TEXT PRIMARY KEY", "name TEXT NOT NULL", "sort_policy TEXT NOT NULL DEFAULT 'manual'",
        "updated_at TEXT NOT NULL", "synced_at DATETIME DEFAULT datetime('now')"},
       {}},
      {"collection_members",
       {"collection_id TEXT NOT NULL REFERENCES collections(id)", "position INTEGER NOT NULL",
        "product_public_id TEXT NOT NULL", "name TEXT NOT NULL", "price TEXT NOT NULL", "currency TEXT NOT NULL",
        "pinned INTEGER NOT NULL DEFAULT 0", "barcode TEXT", "headline_image_url TEXT",
        "PRIMARY KEY (collection_id, position)"},
       {"idx_collection_members_collection (collection_id)"}},
      {"order_voids",
       {"client_request_id TEXT PRIMARY KEY", "void_id TEXT NOT NULL DEFAULT ''", "kind TEXT NOT NULL",
        "store_id TEXT NOT NULL DEFAULT ''", "order_id TEXT NOT NULL DEFAULT ''",
        "order_number TEXT NOT NULL DEFAULT ''", "offline_key TEXT NOT NULL DEFAULT ''",
        "client_ref TEXT NOT NULL DEFAULT ''", "tab_id TEXT NOT NULL DEFAULT ''",
        "reason_code TEXT NOT NULL DEFAULT ''", "reason_note TEXT NOT NULL DEFAULT ''", "phase TEXT NOT NULL",
        "status TEXT NOT NULL DEFAULT ''", "offline INTEGER NOT NULL DEFAULT 0",
        "occurred_at TEXT NOT NULL DEFAULT ''", "requested_by TEXT NOT NULL DEFAULT ''",
        "requested_email TEXT NOT NULL DEFAULT ''", "requested_id TEXT NOT NULL DEFAULT ''",
        "target TEXT NOT NULL DEFAULT '{}'", "wire TEXT NOT NULL DEFAULT ''", "slip_key TEXT NOT NULL DEFAULT ''",
        "slip_printed INTEGER NOT NULL DEFAULT 0", "error TEXT NOT NULL DEFAULT ''",
        "attempts INTEGER NOT NULL DEFAULT 0", "created_at TEXT NOT NULL", "updated_at TEXT NOT NULL"},
       {"idx_order_voids_phase (phase, updated_at)", "idx_order_voids_void (void_id)"}},
      {"order_void_returns",
       {"client_request_id TEXT NOT NULL", "payment_id TEXT NOT NULL", "method TEXT NOT NULL DEFAULT ''",
        "amount TEXT NOT NULL DEFAULT ''", "reference TEXT NOT NULL DEFAULT ''",
        "local_only INTEGER NOT NULL DEFAULT 0", "synced INTEGER NOT NULL DEFAULT 0", "confirmed_at TEXT NOT NULL",
        "PRIMARY KEY (client_request_id, payment_id)"},
       {}},
  };
  return tables;
}

// Only the tables in the list are compared, so a new table is covered once it has an entry there.
TEST_F(SchemaTest, EveryTableHasItsColumnsAndIndexes) {
  ASSERT_TRUE(RunMigrations(ctx_, store_->DB(), logging::Discard()));
  for (const TableSchema& expected : CloudAndCheckoutTables()) {
    // These checks do not stop the loop: one run reports every table that differs, each by its
    // name.
    EXPECT_THAT(Columns(expected.table), ElementsAreArray(expected.columns)) << expected.table;
    EXPECT_THAT(Indexes(expected.table), ElementsAreArray(expected.indexes)) << expected.table;
  }
}

// Pins the planner's choice of index for each query, so that dropping or reshaping an index fails
// here instead of quietly turning a lookup into a scan.
TEST_F(SchemaTest, TheHotPathQueriesUseAnIndex) {
  ASSERT_TRUE(RunMigrations(ctx_, store_->DB(), logging::Discard()));
  struct Case {
    const char* sql;
    // A match anywhere in the plan is enough unless the pattern is anchored. The groups and
    // alternatives need googletest's full regular expressions, not its reduced built-in syntax.
    const char* plan;  // a regular expression the plan must contain
  };
  // Where two indexes serve equally well, the pattern accepts either. The newest-page case is
  // anchored at both ends: its plan must be the single SCAN line, and a sort would add a "USE TEMP
  // B-TREE" line and break the match. In the last case sqlite_autoindex_products_2 is the index of
  // UNIQUE (public_id), because the TEXT primary key takes number 1; adding another constraint
  // before it would change that number. The parentheses and question mark there are escaped
  // because the plan contains them literally.
  const Case cases[] = {
      // A scanned barcode.
      {"SELECT product_id FROM checkout_products WHERE barcode = '4006381333931' LIMIT 1",
       "SEARCH checkout_products USING INDEX idx_checkout_products_barcode"},
      // The pending label write-backs of one flush.
      {"SELECT id FROM label_writeback_queue WHERE status = 'pending' ORDER BY created_at ASC LIMIT 50",
       "USING INDEX idx_label_writeback_pending"},
      {"SELECT id FROM material_label_writeback_queue WHERE status = 'pending' ORDER BY created_at ASC LIMIT 50",
       "USING INDEX idx_material_label_writeback_pending"},
      {"SELECT id FROM asset_label_writeback_queue WHERE synced_at IS NULL AND status = 'pending' "
       "ORDER BY created_at LIMIT 50",
       "USING INDEX idx_asset_wb_unsynced"},
      // The offline sales still to send, and the badge's count of them.
      {"SELECT id FROM offline_orders WHERE status IN ('queued', 'syncing') AND attempts < 12 "
       "ORDER BY created_at ASC LIMIT 100",
       "SEARCH offline_orders USING (COVERING )?INDEX idx_offline_orders_(pending|status)"},
      {"SELECT COUNT(*) FROM offline_orders WHERE status IN ('queued', 'syncing')",
       "SEARCH offline_orders USING (COVERING )?INDEX idx_offline_orders_(pending|status)"},
      {"SELECT id FROM offline_orders WHERE idempotency_key = 'k'", "USING INDEX idx_offline_orders_idempotency"},
      // The offline orders screen's newest page: read in index order, with no
      // sort of the whole queue as a further step.
      {"SELECT * FROM offline_orders ORDER BY created_at DESC, id DESC LIMIT 50",
       "^SCAN offline_orders USING INDEX idx_offline_orders_created\n$"},
      // The age restrictions of a search result, from the label catalogue.
      {"SELECT content_classes, min_age, is_explicit FROM products WHERE id = 'p' OR public_id = 'p' LIMIT 1",
       "SEARCH products USING INDEX sqlite_autoindex_products_2 \\(public_id=\\?\\)"},
  };
  for (const Case& c : cases) EXPECT_THAT(Plan(c.sql), ContainsRegex(c.plan)) << c.sql;
}

// Checks a table that CloudAndCheckoutTables() does not list, together with the one query its
// index is shaped for.
TEST_F(SchemaTest, TheOnlineOrderListCacheHasItsColumnsAndServesItsOrderedLoad) {
  ASSERT_TRUE(RunMigrations(ctx_, store_->DB(), logging::Discard()));
  // With entry_id last in the key, an entry can stand under several status filters of a store, but
  // only once under each.
  EXPECT_THAT(Columns("incoming_order_cache"),
              ElementsAreArray({"store_id TEXT NOT NULL", "status_filter TEXT NOT NULL", "entry_id TEXT NOT NULL",
                                "position INTEGER NOT NULL", "payload TEXT NOT NULL", "total_count INTEGER NOT NULL",
                                "synced_at TEXT NOT NULL", "PRIMARY KEY (store_id, status_filter, entry_id)"}));
  // The primary key could find the rows of one view but not in position order; this index does
  // both.
  EXPECT_THAT(Indexes("incoming_order_cache"),
              ElementsAreArray({"idx_incoming_order_cache_view (store_id, status_filter, position)"}));
  // Both leading index columns are fixed by equality, so the matching index entries already lie in
  // position order.
  const std::string plan = Plan(
      "SELECT payload, total_count, synced_at FROM incoming_order_cache "
      "WHERE store_id = 's' AND status_filter = 'needs_action' ORDER BY position");
  EXPECT_THAT(plan, ContainsRegex("SEARCH incoming_order_cache USING INDEX idx_incoming_order_cache_view"));
  // SQLite names a temporary B-tree in the plan when it has to sort in a separate step.
  EXPECT_THAT(plan, ::testing::Not(ContainsRegex("TEMP B-TREE"))) << "the index gives the order";
}

// The files a till that runs only the print pipeline has already applied.
constexpr const char* kPrintPipelineFiles[] = {
    "001_base.sql",           "002_printers.sql",          "003_print_jobs.sql",
    "007_receipt_jobs.sql",   "008_print_job_copies.sql",  "009_printer_type.sql",
    "013_print_job_batch_tracking.sql",                    "014_print_job_voiding.sql",
    "023_printer_server_id.sql",                           "030_print_activity.sql",
    "032_print_failovers.sql",                             "034_receipt_snapshots.sql",
};

// Builds the older database from the real migration files, fills it, runs the full set and
// compares the contents before and after. The print tables must come through unchanged, and the
// other expected tables must have been added.
TEST_F(SchemaTest, ADatabaseWithThePrintTablesTakesTheNewFilesAndKeepsEveryRow) {
  std::vector<embed::File> print_files;
  for (const char* name : kPrintPipelineFiles) {
    // Looked up by name among the embedded files, so a renamed or removed migration stops the test
    // here with its name.
    auto file = migrations::Files().Find(fmt::format("migrations/{}", name));
    ASSERT_TRUE(file) << name;
    print_files.push_back(*file);
  }
  // Going through the migration runner matters: it leaves these names in _migrations, so the full
  // run has to skip them. The list jumps from 003 to 007 and from 014 to 023, so a runner that
  // looked only at the highest number applied would miss files in such gaps.
  ASSERT_TRUE(Migrate(embed::FileTree(print_files)));
  // The rows refer to each other: l1 and r1 name printer p1, and the printed keys k1 and k2 name
  // those jobs, so the order of the inserts follows these references. The image x'00ff' contains a
  // zero byte, to show that binary data survives as well.
  const char* rows[] = {
      "INSERT INTO settings (key, value) VALUES ('first_run_done', 'true')",
      "INSERT INTO events_log (event_type, payload) VALUES ('print.job.printed', '{}')",
      "INSERT INTO printers (id, name, address, server_id, registration_hash) "
      "VALUES ('p1', 'Front', 'Front', 's1', 'h')",
      "INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, rendered_image, copies) "
      "VALUES ('l1', 'k1', 'p1', 'printed', '{\"_print\":{\"store_id\":\"S1\"}}', '{}', x'00ff', 2)",
      "INSERT INTO printed_keys (idempotency_key, job_id) VALUES ('k1', 'l1')",
      "INSERT INTO receipt_jobs (id, idempotency_key, printer_id, station_id, status, payload) "
      "VALUES ('r1', 'k2', 'p1', 'grill', 'queued', '{\"order_id\":\"A1\",\"is_station_ticket\":true}')",
      "INSERT INTO receipt_printed_keys (idempotency_key, job_id) VALUES ('k2', 'r1')",
      "INSERT INTO print_queue_controls (printer_id, paused) VALUES ('p1', 1)",
      "INSERT INTO print_queue_actions (job_id, action, actor) VALUES ('l1', 'pause', 'staff')",
      "INSERT INTO print_failovers (id, state, created_at, updated_at) VALUES ('f1', 'pending', 'a', 'b')",
      "INSERT INTO receipt_snapshots (store_id, sale_id, payload) VALUES ('S1', 'sale', '{}')",
  };
  for (const char* sql : rows) ASSERT_TRUE(store_->Exec(ctx_, sql)) << sql;

  // Every row of every table, each as the quoted text of its columns.
  auto dump = [&] {
    // A table without rows still gets an entry, so the map also tells which tables exist.
    std::map<std::string, std::vector<std::string>> tables;
    // SQLite's internal tables are left out, and so is _migrations, which must grow during the
    // full run and is checked separately.
    for (const std::string& table :
         Strings("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                 "AND name <> '_migrations' ORDER BY name")) {
      // Read anew at each call, so a migration that adds a column to a print table makes the two
      // dumps differ. Such a file belongs in kPrintPipelineFiles.
      const std::vector<std::string> columns = Strings("SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
      std::vector<std::string> quoted;
      // Without quote() a single NULL would turn the whole joined row into NULL, which Strings()
      // returns as "". It also keeps the number 1 apart from the text '1' and writes a blob as
      // hex, so x'00ff' reads X'00FF'.
      for (const std::string& column : columns) quoted.push_back(fmt::format("quote(\"{}\")", column));
      // Sorting by rowid gives both dumps the same row order; it needs every dumped table to have
      // a rowid.
      tables[table] = Strings(fmt::format("SELECT {} FROM \"{}\" ORDER BY rowid", fmt::join(quoted, " || '|' || "),
                                          table));
    }
    return tables;
  };
  const auto before = dump();
  // None of the inserts above names print_activity, so both rows must come from triggers. This
  // makes sure that the comparison below covers a filled ledger.
  ASSERT_EQ(before.at("print_activity").size(), 2u) << "the ledger's triggers fill it";

  ASSERT_TRUE(RunMigrations(ctx_, store_->DB(), logging::Discard()));

  // The lists are compared element by element, so a file recorded twice, left out or unknown to
  // the embedded set fails the test.
  EXPECT_EQ(Strings("SELECT name FROM _migrations ORDER BY name"), migrations::Files().List("migrations"))
      << "every file recorded once";
  const auto after = dump();
  // Goes through the older tables only, since new ones are expected. The fatal check comes first
  // because at() would throw on a missing table.
  for (const auto& [table, table_rows] : before) {
    ASSERT_TRUE(after.contains(table)) << table;
    EXPECT_EQ(after.at(table), table_rows) << table;
  }
  // Presence is enough here; the columns and indexes of these tables are compared by the first
  // test.
  for (const TableSchema& added : CloudAndCheckoutTables()) EXPECT_TRUE(after.contains(added.table)) << added.table;
}

}  // namespace
}  // namespace qb::store
