/*
 * Turns the two state strings of a print job into a staff text and an attention flag through two
 * fixed tables, and keeps one such result per ticket. The constructor settles the tickets, their
 * order and their station names; Apply later replaces only a ticket's state, and Summary joins
 * them into one line. Both lock the same mutex, so a summary sees an update whole or not at all.
 */
#include "internal/modules/incoming_orders/kitchen/kitchen_send.h"

#include <span>
#include <string_view>

#include "internal/utf8/white_space.h"

namespace qb::incoming_orders {
namespace {

struct Rule {
  std::string_view value;
  std::string_view text;
  bool bad;
};

constexpr Rule kFailoverRules[] = {
    {"failed", "failed on this till too", true},
    {"pending", "not confirmed — reprint offered here", true},
    {"printed", "printed here (duplicate)", false},
    {"dismissed", "not printed (dismissed)", true},
    {"unavailable", "not printed", true},
};

constexpr Rule kStatusRules[] = {
    {"failed", "failed", true},
    {"printed", "printed", false},
    {"retrying", "printer problem", true},
    {"cancelled", "rerouted", false},
    {"dispatched", "received, printing", false},
};

const Rule* Find(std::span<const Rule> rules, std::string_view value) {
  for (const Rule& rule : rules) {
    if (rule.value == value) return &rule;
  }
  return nullptr;
}

}  // namespace

TicketState TicketStateOf(const print::CloudJob& job) {
  const Rule* rule = Find(kFailoverRules, job.FailoverState);
  // The status counts only when the failover state matches no rule: failover "printed" with status
  // "failed" gives "printed here (duplicate)", not bad.
  if (rule == nullptr) rule = Find(kStatusRules, job.Status);
  if (rule == nullptr) return {.Text = "sent", .Bad = false};
  return {.Text = std::string(rule->text), .Bad = rule->bad};
}

KitchenSend::KitchenSend(std::string entryID, const std::vector<print::CloudJob>& jobs) : entryID_(std::move(entryID)) {
  tickets_.reserve(jobs.size());
  for (const print::CloudJob& job : jobs) {
    std::string station(utf8::TrimWhiteSpace(job.StationName));
    if (station.empty()) station = "Station";
    tickets_.push_back({.jobID = job.ID, .station = std::move(station), .state = TicketStateOf(job)});
  }
}

bool KitchenSend::Apply(const print::CloudJob& job) {
  // Worked out before the lock is taken, as it touches no shared member.
  TicketState state = TicketStateOf(job);
  std::lock_guard lock(mu_);
  for (Ticket& ticket : tickets_) {
    if (ticket.jobID != job.ID) continue;
    // Comparing the text is enough, because no two rules share a text and so an equal text implies
    // an equal flag.
    if (ticket.state.Text == state.Text) return false;
    ticket.state = std::move(state);
    return true;
  }
  return false;
}

std::pair<std::string, bool> KitchenSend::Summary() const {
  std::lock_guard lock(mu_);
  std::string text = "Station tickets — ";
  bool bad = false;
  for (std::size_t i = 0; i < tickets_.size(); ++i) {
    if (i > 0) text += " · ";
    text += tickets_[i].station + ": " + tickets_[i].state.Text;
    bad = bad || tickets_[i].state.Bad;
  }
  return {std::move(text), bad};
}

}  // namespace qb::incoming_orders
