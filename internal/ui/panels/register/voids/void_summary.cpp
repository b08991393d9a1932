// The one line the cancellations strip says: what needs the cashier most,
// and how much more there is.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/ui/panels/register/voids/void_center.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

// A settled void stays on the strip this long after its last change.
constexpr auto kRecent = 90s;
// With more open voids than this, the names end in "…" while the count in front still covers them
// all.
constexpr std::size_t kSubjectsNamed = 3;

// Counts what the line leaves out. Zero or less gives an empty string, so callers append it
// unchecked: five records with one described gives more(4), "  ·  +4 more".
std::string more(int n) { return n > 0 ? fmt::format("  ·  +{} more", n) : ""; }

// This till's records by what they need, each in the first group it fits.
struct OwnGroups {
  std::vector<const checkout::VoidRecord*> owed;
  std::vector<const checkout::VoidRecord*> problem;
  std::vector<const checkout::VoidRecord*> open;
  std::vector<const checkout::VoidRecord*> recent;

  int total() const { return static_cast<int>(owed.size() + problem.size() + open.size() + recent.size()); }
};

// The groups point into `own`, so that vector must stay alive and unchanged while they are used.
OwnGroups group(const std::vector<checkout::VoidRecord>& own, clock::SystemTime now) {
  OwnGroups groups;
  for (const checkout::VoidRecord& record : own) {
    // The order of these tests is the priority: a failed void that still owes a refund goes to
    // `owed` alone, so nothing is counted twice. A closed record last updated over 90 s ago joins
    // no group and drops out of the total.
    if (!record.OwedRefunds().empty()) {
      groups.owed.push_back(&record);
    } else if (record.Status == checkout::kVoidFailed || record.Status == checkout::kVoidRejected) {
      groups.problem.push_back(&record);
    } else if (record.Open()) {
      groups.open.push_back(&record);
    } else if (now - record.UpdatedAt <= kRecent) {
      groups.recent.push_back(&record);
    }
  }
  return groups;
}

std::string titleAndMessage(const checkout::VoidRecord& record) {
  const VoidNotice notice = describeVoid(record);
  return notice.title + "  ·  " + notice.message;
}

}  // namespace

VoidSummary summariseVoids(const std::vector<checkout::VoidRecord>& own,
                           const std::vector<checkout::StoreVoid>& waiting, clock::SystemTime now) {
  const int forYou = static_cast<int>(std::ranges::count(waiting, true, &checkout::StoreVoid::CanApprove));
  const OwnGroups groups = group(own, now);
  const int total = forYou + groups.total();
  if (total == 0) return {};
  if (forYou > 0) {
    const std::string text = forYou == 1 ? "1 cancel is waiting for your approval"
                                         : fmt::format("{} cancels are waiting for your approval", forYou);
    // The sentence already covers every approval, so only this till's own records remain: 2 to
    // approve and 3 own read "+3 more".
    return {text + more(total - forYou), components::ToneWarning, "Review", true};
  }
  if (!groups.owed.empty()) {
    return {titleAndMessage(*groups.owed.front()) + more(total - 1), components::ToneWarning, "Open", true};
  }
  if (!groups.problem.empty()) {
    const checkout::VoidRecord& first = *groups.problem.front();
    return {titleAndMessage(first) + more(total - 1), describeVoid(first).tone, "Open", true};
  }
  if (groups.open.size() == 1) {
    return {describeVoid(*groups.open.front()).title + more(total - 1), components::ToneInfo, "View", true};
  }
  if (!groups.open.empty()) {
    std::vector<std::string> subjects;
    for (std::size_t i = 0; i < std::min(groups.open.size(), kSubjectsNamed); ++i) {
      subjects.push_back(subjectOf(*groups.open[i]));
    }
    std::string named = fmt::format("{}", fmt::join(subjects, ", "));
    if (groups.open.size() > kSubjectsNamed) named += "…";
    const int count = static_cast<int>(groups.open.size());
    // Subtracts the whole count, not 1, because the sentence speaks for every open void. Five open
    // and two recent name three subjects, add "…" and end in "+2 more".
    return {fmt::format("{} cancels waiting for approval  ·  {}", count, named) + more(total - count),
            components::ToneInfo, "View", true};
  }
  // `total` is not zero and the other groups are empty by now, so `recent` has a front.
  const checkout::VoidRecord& first = *groups.recent.front();
  const VoidNotice notice = describeVoid(first);
  return {notice.title + more(total - 1), notice.tone, "View", true};
}

}  // namespace qb::register_panel
