/*
 * Keeps stations and single settings in database tables and reads them back. Saving stations
 * rewrites their whole table inside a transaction, with the printer assignments encoded into one
 * text column that loading decodes again. Settings are written, deleted and read one key at a
 * time. Writes and LoadStations report failures to the caller, while ReadSetting turns them into
 * an absent value and at most a warning.
 */
#include "internal/modules/connect/store_config/config_cache.h"

#include "internal/store/store.h"
#include "internal/store/transaction.h"

namespace qb::connect {

ConfigCache::ConfigCache(std::shared_ptr<store::Store> db, logging::Logger logger)
    : db_(std::move(db)), logger_(std::move(logger)) {}

Status ConfigCache::SaveStations(const Context& ctx, const std::vector<StationConfig>& stations) {
  // A failure returned from this lambda is what makes the transaction give up the delete along
  // with the inserts made so far. An empty list succeeds and leaves the table empty.
  return db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    if (auto cleared = tx.Exec(ctx, "DELETE FROM stations"); !cleared) return Fail(cleared.error());
    for (const StationConfig& station : stations) {
      auto inserted = tx.Exec(ctx,
                              "INSERT INTO stations (station_id, name, printers, host_device_id, host_device_name, "
                              "synced_at) VALUES (?, ?, ?, ?, ?, datetime('now'))",
                              station.ID, station.Name, EncodePrinterAssignments(station.Printers),
                              station.HostDeviceID, station.HostDeviceName);
      if (!inserted) return Fail(inserted.error());
    }
    return Ok();
  });
}

Result<std::vector<StationConfig>> ConfigCache::LoadStations(const Context& ctx) {
  auto rows = db_->Query(ctx, "SELECT station_id, name, printers, host_device_id, host_device_name FROM stations");
  if (!rows) return Fail(rows.error());
  std::vector<StationConfig> stations;
  while (rows->Next()) {
    StationConfig station;
    std::string printers;
    // Scan fills its arguments by position, so their order must follow the column list of the
    // query above.
    if (auto read = rows->Scan(station.ID, station.Name, printers, station.HostDeviceID, station.HostDeviceName);
        !read) {
      return Fail(read.error());
    }
    // An empty column means a station without printers and is not handed to the decoder.
    if (!printers.empty()) {
      auto decoded = DecodePrinterAssignments(printers);
      if (!decoded) {
        logger_.Warn("hydrate station: bad printers json",
                     {{"station_id", station.ID}, {"error", decoded.error().Message()}});
        continue;
      }
      station.Printers = std::move(*decoded);
    }
    stations.push_back(std::move(station));
  }
  // Next returns false at the end and on an error alike; without this check a list cut short would
  // pass for a complete one.
  if (Status ended = rows->Err(); !ended) return Fail(ended.error());
  return stations;
}

Status ConfigCache::PutSetting(const Context& ctx, std::string_view key, std::string_view value) {
  // The upsert relies on `key` being unique in the table; `excluded` is the row that could not be
  // inserted, so value and time are both the new ones.
  auto written = db_->Exec(ctx,
                           "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now')) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                           key, value);
  if (!written) return Fail(written.error());
  return Ok();
}

Status ConfigCache::DeleteSetting(const Context& ctx, std::string_view key) {
  // The number of deleted rows is not looked at, so deleting a missing key succeeds.
  auto deleted = db_->Exec(ctx, "DELETE FROM settings WHERE key = ?", key);
  if (!deleted) return Fail(deleted.error());
  return Ok();
}

std::optional<std::string> ConfigCache::ReadSetting(const Context& ctx, std::string_view key, std::string_view step) {
  auto failed = [&](std::string message, const Error& error) {
    // The test is on `step`, not on the message, because a failed scan without a step still has
    // the message " scan".
    if (!step.empty()) logger_.Warn(message, {{"error", error.Message()}});
    return std::nullopt;
  };
  auto rows = db_->Query(ctx, "SELECT value FROM settings WHERE key = ?", key);
  if (!rows) return failed(std::string(step), rows.error());
  if (!rows->Next()) {
    if (Status ended = rows->Err(); !ended) return failed(std::string(step), ended.error());
    return std::nullopt;
  }
  std::string value;
  if (Status read = rows->Scan(value); !read) return failed(std::string(step) + " scan", read.error());
  rows->Close();
  return value;
}

}  // namespace qb::connect
