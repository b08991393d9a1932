// offline-export-driver: fills the offline order queue of a migrated database
// file through the queue's repository, then exports it as the offline orders
// screen's "Download" does, into the user's export folder.
//
//   offline-export-driver DB_FILE FILLER_COUNT
//
// Seeds the sales whose bodies and errors test the files' escaping and
// quoting, then FILLER_COUNT plain sales captured earlier, and prints the
// export's status line; exits 1 when it is an error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "internal/base/context.h"
#include "internal/clock/real_clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/panels/offline_orders/export/offline_export.h"
#include "internal/ui/panels/offline_orders/offline_orders_texts.h"

namespace {

using namespace qb;
using offline_orders::OfflineOrder;

int Die(const std::string& step, const Error& error) {
  std::fprintf(stderr, "offline-export-driver: %s: %s\n", step.c_str(), error.Message().c_str());
  return 1;
}

struct SeededSale {
  std::string payload;
  std::string last_error;  // stored as a failed send when not empty
  std::string synced_number;
};

const SeededSale kSeeded[] = {
    {R"({"idempotency_key":"k-1","note":"<b>Tom & Jerry</b>)" "\u2028\u2029" R"(",
        "payment":{"payment_methods":[{"type":"cash","amount":"12.345"},{"type":"card","amount":7.5}]},
        "lines":[{"qty":3,"price":12345678901234567890.125000,"tags":{"x":[true,null,{}]}}]})",
     "", "ORD-1001"},
    {"not json {\"a\":", "timeout, retrying \"later\"", ""},
    {R"({"payment":{"payment_methods":[]}})", "line one\nline two\r\nend", ""},
    {R"({"payment":{"payment_methods":[{"amount":"-0.005"}]}})", " leading space", ""},
    {R"({"a":1})", "\\.", ""},
    {R"([1,2,3])", "plain", ""},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: offline-export-driver DB_FILE FILLER_COUNT\n");
    return 2;
  }
  const Context ctx = Context::Background();
  const logging::Logger logger = logging::Default();
  auto opened = store::Open(argv[1], logger);
  if (!opened) return Die("open store", opened.error());
  std::shared_ptr<store::SQLiteStore> db = std::move(*opened);
  if (auto migrated = store::RunMigrations(ctx, db->DB(), logger); !migrated) return Die("migrate", migrated.error());
  offline_orders::Repo queue(db);

  const int fillers = std::atoi(argv[2]);
  const int total = static_cast<int>(std::size(kSeeded)) + fillers;
  for (int i = 0; i < total; ++i) {
    const bool seeded = i < static_cast<int>(std::size(kSeeded));
    const SeededSale sale = seeded ? kSeeded[i] : SeededSale{fmt::format(R"({{"payment":{{"payment_methods":[{{"amount":"{}.{:02}"}}]}}}})", i, i % 100), "", ""};
    OfflineOrder order{.IdempotencyKey = fmt::format("key-{}", i), .LocalRef = fmt::format("OFFLINE-{:04X}", i),
                       .StoreID = "42", .Payload = sale.payload};
    if (auto queued = queue.Enqueue(ctx, order); !queued) return Die("queue sale", queued.error());
    // One minute apart, the seeded sales newest.
    const std::string created = fmt::format("UPDATE offline_orders SET created_at = datetime('2026-03-05 12:00:00', "
                                            "'-{} minutes') WHERE id = ?", i);
    if (auto dated = db->Exec(ctx, created, order.ID); !dated) return Die("date sale", dated.error());
    if (!sale.last_error.empty()) {
      if (auto failed = queue.MarkFailed(ctx, order.ID, sale.last_error); !failed) return Die("fail sale", failed.error());
    }
    if (!sale.synced_number.empty()) {
      if (auto synced = queue.MarkSynced(ctx, order.ID, "order-1", sale.synced_number, false); !synced) {
        return Die("sync sale", synced.error());
      }
    }
  }

  clock::RealClock clock;
  const offline_orders_panel::ExportOutcome outcome =
      offline_orders_panel::OfflineExport(&queue, offline_orders_panel::offlineAmount, clock, logger).Run(ctx, "");
  std::printf("%s\n", outcome.status.c_str());
  return outcome.error ? 1 : 0;
}
