// The roster rows a snapshot gives, and the back-office client as the
// screen's port.
#include <algorithm>
#include <numeric>

#include "internal/modules/connect/client/api_client.h"
#include "internal/ui/panels/duties/panel.h"

namespace qb::duties {
namespace {

// These statuses end a duty for good in the tie-break below: at the same revision they win over an
// open one.
bool closedStatus(std::string_view status) { return status == "ended" || status == "revoked"; }

// Whether a later entry of the same duty replaces the one kept.
bool replaces(const connect::DutyAssignment& kept, const connect::DutyAssignment& later) {
  // The revision decides before the status: a scheduled entry at revision 3 beats an ended one at
  // revision 2.
  if (later.Revision != kept.Revision) return later.Revision > kept.Revision;
  // If both are closed or both open, the kept entry stays. Current duties are walked first, so
  // they win such a tie over recent ones.
  return closedStatus(later.Status) && !closedStatus(kept.Status);
}

// All other kinds share rank 2, so the stable sort leaves them in the order they already have.
int kindRank(std::string_view kind) {
  if (kind == "manager_on_duty") return 0;
  if (kind == "shift_supervisor") return 1;
  return 2;
}

// Forwards each call unchanged. It shares ownership of the client, which therefore lives as long
// as the port.
class apiClientDuties final : public dutyAPI {
 public:
  explicit apiClientDuties(std::shared_ptr<connect::APIClient> client) : client_(std::move(client)) {}

  Result<connect::DutySnapshot> DutyUnavailable(const Context& ctx, std::string_view storeID, std::string_view dutyID,
                                                std::string_view reason) override {
    return client_->DutyUnavailable(ctx, storeID, dutyID, reason);
  }
  Result<connect::DutySnapshot> GetDuties(const Context& ctx, std::string_view storeID) override {
    return client_->GetDuties(ctx, storeID);
  }
  Result<connect::DutyTaskPage> GetDutyTasksPage(const Context& ctx, std::string_view storeID, std::string_view dutyID,
                                                 std::int64_t page) override {
    return client_->GetDutyTasksPage(ctx, storeID, dutyID, page);
  }
  Result<connect::DutySnapshot> HandoverDuty(const Context& ctx, std::string_view storeID, std::string_view dutyID,
                                             std::string_view notes, const std::vector<std::string>& taskIDs) override {
    return client_->HandoverDuty(ctx, storeID, dutyID, notes, taskIDs);
  }

 private:
  std::shared_ptr<connect::APIClient> client_;
};

}  // namespace

std::shared_ptr<dutyAPI> APIClientDuties(std::shared_ptr<connect::APIClient> client) {
  return std::make_shared<apiClientDuties>(std::move(client));
}

// The rows hold pointers into `snapshot`, which must outlive them and keep its duty lists
// unchanged.
std::vector<dutyRow> RosterRows(const connect::DutySnapshot& snapshot, std::string_view userID) {
  std::vector<dutyRow> walked;
  walked.reserve(snapshot.Duties.size() + snapshot.RecentDuties.size());
  for (const connect::DutyAssignment& duty : snapshot.Duties) walked.push_back({&duty, false});
  for (const connect::DutyAssignment& duty : snapshot.RecentDuties) walked.push_back({&duty, true});
  // Entries grouped by id, each group in walk order: its first entry's place
  // takes the group's winner.
  std::vector<std::size_t> byID(walked.size());
  std::iota(byID.begin(), byID.end(), 0);
  // Sorts indices and leaves `walked` in place. Stability matters: the first index of a group must
  // be the duty's first appearance.
  std::stable_sort(byID.begin(), byID.end(),
                   [&](std::size_t a, std::size_t b) { return walked[a].duty->ID < walked[b].duty->ID; });
  std::vector<bool> kept(walked.size(), false);
  // For the ids b, a, b the sorted indices are 1, 0, 2. Group a keeps slot 1; group b compares
  // slots 0 and 2 and puts the winner in slot 0, while slot 2 stays unkept.
  for (std::size_t g = 0; g < byID.size();) {
    const std::size_t first = byID[g];
    dutyRow winner = walked[first];
    std::size_t next = g + 1;
    for (; next < byID.size() && walked[byID[next]].duty->ID == winner.duty->ID; ++next) {
      if (replaces(*winner.duty, *walked[byID[next]].duty)) winner = walked[byID[next]];
    }
    walked[first] = winner;
    kept[first] = true;
    g = next;
  }
  std::vector<dutyRow> rows;
  rows.reserve(walked.size());
  for (std::size_t i = 0; i < walked.size(); ++i) {
    // Runs after the winners are chosen, so a recent entry of another member that beat a current
    // one removes that duty from the roster altogether.
    if (kept[i] && (!walked[i].recent || walked[i].duty->Own(userID))) rows.push_back(walked[i]);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const dutyRow& a, const dutyRow& b) {
    if (a.recent != b.recent) return !a.recent;
    return kindRank(a.duty->Kind) < kindRank(b.duty->Kind);
  });
  return rows;
}

// Built on the first call after a reset, for the member signed in at that moment. The reference is
// valid until the next setSnapshot.
const std::vector<dutyRow>& Panel::rows() const {
  if (!rows_) rows_ = snapshot_ ? RosterRows(*snapshot_, scope_.UserID) : std::vector<dutyRow>{};
  return *rows_;
}

void Panel::setSnapshot(std::optional<connect::DutySnapshot> snapshot) {
  snapshot_ = std::move(snapshot);
  // The cached rows point into the snapshot just replaced and must go with it.
  rows_.reset();
  auto zone = storetime::Zone::Load(snapshot_ ? std::string_view(snapshot_->Timezone) : std::string_view());
  // An unknown name gives UTC and does not leave the previous snapshot's zone in place.
  zone_ = zone ? *zone : storetime::Zone::UTC();
}

// Searches the rows and not the raw snapshot, so superseded entries are not found. It returns a
// copy, which stays valid when the snapshot is replaced.
std::pair<connect::DutyAssignment, bool> Panel::find(std::string_view dutyID) const {
  for (const dutyRow& row : rows()) {
    if (row.duty->ID == dutyID) return {*row.duty, true};
  }
  return {{}, false};
}

}  // namespace qb::duties
