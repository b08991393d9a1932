/*
 * Answers from the local database whether a station ticket of a sale may already have gone out,
 * and looks up product names. LocalStationSent gathers the keys the sale may be filed under,
 * counts matches in print_activity, and turns to receipt_jobs only when there are none. Without a
 * database or a key the answer is no; a count that fails gives yes.
 */
#include "internal/modules/checkout/voids/void_station_sent.h"

#include <vector>

#include "internal/base/text.h"
#include "internal/store/value.h"

namespace qb::checkout {
namespace {

// Makes LIKE take the key literally: "A_1" becomes "A\_1", which no longer matches "AB1". The
// backslash is the one named by ESCAPE in the query.
std::string escapeLike(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// A count of 3 gives "?, ?, ?". Both callers return early on an empty list, so IN never gets empty
// brackets.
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

}  // namespace

bool LocalStationSent(const Context& ctx, store::Store* db, const VoidTarget& target) {
  if (db == nullptr) return false;
  std::vector<std::string> keys = stationKeys(target);
  if (keys.empty()) return false;

  std::vector<store::Value> args(keys.begin(), keys.end());
  std::int64_t ledger = 0;
  auto counted = db->QueryRow(ctx,
                              "SELECT COUNT(*) FROM print_activity WHERE kind IN ('station_ticket', "
                              "'station_expectation') AND order_id IN (" + placeholders(keys.size()) + ")",
                              args)
                     .Scan(ledger);
  // An unreadable ledger proves nothing, so it is answered as sent.
  if (!counted || ledger > 0) return true;

  // One pass over the jobs for every key, and the key filter first, so that
  // only a station ticket's own rows have their payload read.
  std::string anyKey;
  std::vector<store::Value> patterns;
  for (const std::string& key : keys) {
    anyKey += anyKey.empty() ? "(" : " OR ";
    anyKey += "idempotency_key LIKE ? ESCAPE '\\'";
    // The dash before the key keeps longer numbers out: key "42" finds "x-42-station-1" but not
    // "x-142-station-1".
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
    // Unreadable rows are skipped, so an id may be absent from the map.
    if (rows->Scan(id, name)) names[id] = name;
  }
  return names;
}

}  // namespace qb::checkout
