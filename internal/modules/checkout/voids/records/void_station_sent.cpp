#include "internal/modules/checkout/voids/records/void_station_sent.h"

#include <algorithm>
#include <vector>

#include "internal/base/text.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/modules/print/ledger/station_expectation.h"
#include "internal/store/value.h"

namespace qb::checkout {
namespace {

std::string escapeLike(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

std::string placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

std::vector<std::string> stationKeys(const VoidTarget& target) {
  std::vector<std::string> keys;
  for (const std::string* key : {&target.OrderID, &target.OrderNumber, &target.StationRef}) {
    if (!TrimSpace(*key).empty()) keys.push_back(*key);
  }
  if (!target.OfflineKey.empty()) keys.push_back("client:" + target.OfflineKey);
  return keys;
}

// The keys a capture's or a tab's station tickets were expected under.
std::vector<std::string> saleKeys(const VoidTarget& target) {
  std::vector<std::string> keys;
  if (!TrimSpace(target.StationRef).empty()) keys.push_back(target.StationRef);
  if (!target.OfflineKey.empty()) keys.push_back("client:" + target.OfflineKey);
  return keys;
}

struct ledgerRow {
  std::string jobID, kind, orderID, stationID, storeID;
};

// Whether a ledger row is the target's. A capture's shown reference and a
// tab's label repeat, so a row found by that number alone is the sale's only
// as an expectation written under one of its sale keys, or under none (a
// backend order's, or one from before sale keys); its station tickets are
// told apart by their jobs' keys instead.
bool ownRow(const ledgerRow& row, const VoidTarget& target, const std::vector<std::string>& sale_keys) {
  const bool byNumberOnly = row.orderID == target.OrderNumber && row.orderID != target.OrderID &&
                            std::find(sale_keys.begin(), sale_keys.end(), row.orderID) == sale_keys.end();
  if (!byNumberOnly || sale_keys.empty()) return true;
  if (row.kind != print::ledger::kKindStationExpectation) return false;
  const auto expectedUnder = [&](std::string_view key) {
    return row.jobID == print::ledger::StationExpectationID(row.storeID, row.orderID, row.stationID, key);
  };
  return expectedUnder("") || std::any_of(sale_keys.begin(), sale_keys.end(), expectedUnder);
}

// Whether the ledger holds a station row of the target; a ledger that cannot
// be read answers yes.
bool ledgerStationSent(const Context& ctx, store::Store& db, const VoidTarget& target,
                       const std::vector<std::string>& keys) {
  std::vector<store::Value> args(keys.begin(), keys.end());
  auto rows = db.Query(ctx,
                       "SELECT job_id, kind, order_id, station_id, "
                       "COALESCE(json_extract(attribution, '$.store_id'), '') FROM print_activity "
                       "WHERE kind IN ('station_ticket', 'station_expectation') AND order_id IN (" +
                           placeholders(keys.size()) + ")",
                       args);
  if (!rows) return true;
  const std::vector<std::string> sale_keys = saleKeys(target);
  while (rows->Next()) {
    ledgerRow row;
    if (!rows->Scan(row.jobID, row.kind, row.orderID, row.stationID, row.storeID)) return true;
    if (ownRow(row, target, sale_keys)) return true;
  }
  return !rows->Err();
}

}  // namespace

bool LocalStationSent(const Context& ctx, store::Store* db, const VoidTarget& target) {
  if (db == nullptr) return false;
  std::vector<std::string> keys = stationKeys(target);
  if (keys.empty()) return false;
  if (ledgerStationSent(ctx, *db, target, keys)) return true;

  // One pass over the jobs for every key, and the key filter first, so that
  // only a station ticket's own rows have their payload read.
  std::string anyKey;
  std::vector<store::Value> patterns;
  for (const std::string& key : keys) {
    anyKey += anyKey.empty() ? "(" : " OR ";
    anyKey += "idempotency_key LIKE ? ESCAPE '\\'";
    patterns.emplace_back("%-" + escapeLike(key) + "-station-%");
  }
  std::int64_t jobs = 0;
  auto found = db->QueryRow(ctx,
                            "SELECT COUNT(*) FROM receipt_jobs WHERE " + anyKey +
                                ") AND json_extract(payload, '$.is_station_ticket') = 1",
                            patterns)
                   .Scan(jobs);
  return !found || jobs > 0;
}

std::map<std::string, std::string> productNames(const Context& ctx, store::Store* db, std::span<const std::string> ids) {
  std::map<std::string, std::string> names;
  if (db == nullptr || ids.empty()) return names;
  std::vector<store::Value> args(ids.begin(), ids.end());
  auto rows = db->Query(ctx, "SELECT product_id, name FROM checkout_products WHERE product_id IN (" +
                                 placeholders(ids.size()) + ")",
                        args);
  if (!rows) return names;
  while (rows->Next()) {
    std::string id, name;
    if (rows->Scan(id, name)) names[id] = name;
  }
  return names;
}

}  // namespace qb::checkout
