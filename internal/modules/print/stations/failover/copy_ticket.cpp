/*
 * Derives from a failover item the key and the payload a duplicate is submitted with, leaving the
 * item itself unchanged.
 */
#include "internal/modules/print/stations/failover/copy_ticket.h"

#include <fmt/format.h>

#include "internal/utf8/white_space.h"

namespace qb::print::failover {

using utf8::TrimWhiteSpace;

std::string DuplicateBannerText(std::string_view station_name) {
  std::string_view station = TrimWhiteSpace(station_name);
  if (station.empty()) station = "Station";
  return fmt::format("DUPLICATE — {} did not confirm", station);
}

std::string failoverCopyKey(const FailoverItem& item, int copy) {
  std::string key =
      item.IdempotencyKey.empty() ? fmt::format("job-{}-failover", item.JobID) : item.IdempotencyKey + "-failover";
  // With the key "T7", copy 1 gets "T7-failover" and copy 2 "T7-failover-2".
  if (copy >= 2) key += fmt::format("-{}", copy);
  return key;
}

ReceiptPayload CopyTicket(const FailoverItem& item) {
  ReceiptPayload copy = item.Payload;
  copy.IsStationTicket = TrimWhiteSpace(copy.CancelBanner).empty();
  // Filled in before the banner is built, so that a payload without a station name shows the
  // item's.
  if (copy.StationName.empty()) copy.StationName = item.StationName;
  copy.DuplicateBanner = DuplicateBannerText(copy.StationName);
  return copy;
}

}  // namespace qb::print::failover
