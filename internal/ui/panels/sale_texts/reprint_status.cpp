/*
 * Words the outcome of reprinting station tickets, with a flag set when something needs attention.
 * Results that involve no other till take the local wording; the rest are listed as parts, leaving
 * out zero counts.
 */
#include "internal/ui/panels/sale_texts/reprint_status.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace qb::sale_texts {

namespace {

StationReprintMessage LocalOnly(const checkout::StationFanOutResult& r) {
  if (r.Submitted > 0 && r.Skipped == 0) {
    return {r.Submitted == 1 ? std::string("Queued 1 station ticket")
                             : fmt::format("Queued {} station tickets", r.Submitted),
            false};
  }
  // Some tickets were skipped here, so the flag is set although others were queued; only the first
  // error is quoted.
  if (r.Submitted > 0) {
    std::string text = fmt::format("Queued {}, skipped {}", r.Submitted, r.Skipped);
    if (!r.Errors.empty()) text += " — " + r.Errors.front();
    return {std::move(text), true};
  }
  // The reason outranks the first error, and the fixed text serves when both are missing.
  std::string why = r.Reason;
  if (why.empty()) why = r.Errors.empty() ? std::string("Nothing to print") : r.Errors.front();
  return {"No station tickets queued: " + why, true};
}

}  // namespace

bool StationFanOutReports(const checkout::StationFanOutResult& r) {
  return r.Submitted > 0 || r.Skipped > 0 || !r.Errors.empty() || r.Relayed > 0 || r.FailedOver > 0;
}

StationReprintMessage formatStationReprintMessage(const checkout::StationFanOutResult& r) {
  if (r.Relayed == 0 && r.FailedOver == 0) return LocalOnly(r);
  std::vector<std::string> parts;
  if (r.Submitted > 0) parts.push_back(fmt::format("{} printing here", r.Submitted));
  if (r.Relayed > 0) parts.push_back(fmt::format("{} sent to other tills", r.Relayed));
  if (r.FailedOver > 0) parts.push_back(fmt::format("{} need reprinting here", r.FailedOver));
  if (r.Skipped > 0) parts.push_back(fmt::format("{} failed", r.Skipped));
  // Two here, one relayed and one skipped read "Station tickets: 2 printing here, 1 sent to other
  // tills, 1 failed", flagged for the skip; relaying alone is not flagged.
  return {fmt::format("Station tickets: {}", fmt::join(parts, ", ")), r.FailedOver > 0 || r.Skipped > 0};
}

}  // namespace qb::sale_texts
