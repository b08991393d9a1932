/*
 * Collects the orders needing action from both status groups, sorts them newest first and cuts the
 * requested page out of the merged list. Paging comes last because each entry is judged here, so
 * the backend's own pages and counts do not fit the result. A failed listing fails the whole call
 * instead of returning a partial list.
 */
#include <algorithm>
#include <chrono>
#include <set>

#include "internal/modules/incoming_orders/service/bounded_pass.h"
#include "internal/modules/incoming_orders/service/service.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMergePageSize = 200;
constexpr std::int64_t kDefaultPageSize = 20;
// Accepted orders come newest first; past this age none awaits acknowledgement.
constexpr auto kAcknowledgeWindow = 12h;

}  // namespace

Result<ListResponse> listNeedsAction(const Context& ctx, entryLister& lister, std::string_view storeID,
                                     std::string_view channel, std::int64_t page, std::int64_t pageSize) {
  const boundedPass pass(ctx);
  const Time now = std::chrono::system_clock::now();
  std::vector<IncomingOrderEntry> taken;
  std::set<std::string, std::less<>> takenIDs;
  for (std::string_view group : {kUnresolvedStatuses, kAcknowledgeStatuses}) {
    for (std::int64_t n = 1;; ++n) {
      Result<ListResponse> listed = lister.ListIncomingOrders(pass.ctx(), storeID, group, channel, n, kMergePageSize);
      if (!listed) return FailWrap(listed.error(), "list actionable incoming orders");
      // Must be read before the loop below, which moves entries out of Results.
      const bool lastRecent = listed->Results.empty() || listed->Results.back().IsRecentAt(kAcknowledgeWindow, now);
      for (IncomingOrderEntry& entry : listed->Results) {
        if (takenIDs.contains(entry.ID) || !entry.NeedsActionAt(now)) continue;
        takenIDs.insert(entry.ID);
        taken.push_back(std::move(entry));
      }
      // With a Count of 450, page 3 is the last, as 3 × 200 reaches it. An empty page ends the
      // group whatever Count says.
      if (listed->Results.empty() || n * kMergePageSize >= listed->Count) break;
      if (group == kAcknowledgeStatuses && !lastRecent) break;
    }
  }
  std::ranges::stable_sort(taken, std::ranges::greater{}, &IncomingOrderEntry::CreatedAt);

  const auto total = static_cast<std::int64_t>(taken.size());
  if (pageSize < 1) pageSize = kDefaultPageSize;
  // (page - 1) × pageSize within the list, without overflowing.
  std::int64_t offset = 0;
  // With 45 orders and a page size of 20, page 3 starts at 40 and ends at 45; page 4 has 3 > 45 /
  // 20 = 2, so it starts at 45 and is empty.
  if (page > 1) offset = page - 1 > total / pageSize ? total : (page - 1) * pageSize;
  const std::int64_t end = offset + std::min(pageSize, total - offset);
  ListResponse result;
  result.Count = total;
  result.Results.assign(std::make_move_iterator(taken.begin() + offset), std::make_move_iterator(taken.begin() + end));
  return result;
}

}  // namespace qb::incoming_orders
