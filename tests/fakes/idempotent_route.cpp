/*
 * Answers a route through a ledger, so that a repeated "idempotency_key" gets the answer its first
 * accepted arrival got. A request goes to the wrapped responder first, without the lock; then,
 * under the lock, the ledger looks the key up, puts the stored answer in place or stores the new
 * one, records the arrival and tells the listener. The routes of one ledger share its mutex, its
 * list of arrivals and its listener, while keys are kept apart by path.
 */
#include "tests/fakes/idempotent_route.h"

#include <nlohmann/json.hpp>

namespace qb::fakes {
namespace {

// Parsing without exceptions turns a malformed body into a value that is no object, so it yields
// "" like a missing or non-text key, and answer() then treats the request as unkeyed.
std::string KeyOf(const std::string& body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("idempotency_key") || !parsed["idempotency_key"].is_string()) return "";
  return parsed["idempotency_key"].get<std::string>();
}

// Amounts are texts of up to two places ("6.5", "6.50", "7"); the sum is
// kept in pennies so that no double rounds it.
std::string PaidOf(const std::string& body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  long long pennies = 0;
  if (parsed.is_object()) {
    for (const auto& method : parsed.value("/payment/payment_methods"_json_pointer, nlohmann::json::array())) {
      const std::string amount = method.value("amount", "0");
      const std::size_t dot = amount.find('.');
      // Padding and then cutting to two digits turns "5" into "500" and then "50", so "2.5" counts
      // as 250 pennies.
      const std::string fraction = dot == std::string::npos ? "" : (amount.substr(dot + 1) + "00").substr(0, 2);
      pennies += std::stoll(amount.substr(0, dot)) * 100 + (fraction.empty() ? 0 : std::stoll(fraction));
    }
  }
  const std::string cents = std::to_string(pennies % 100);
  return std::to_string(pennies / 100) + "." + (cents.size() == 1 ? "0" + cents : cents);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes past the inserted text, so a `to` that contains `from` cannot loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

Responder IdempotencyLedger::Route(std::string path, Responder first) {
  // The responder holds a bare `this`, so the ledger must outlive whatever keeps the responder.
  return [this, path = std::move(path), first = std::move(first)](const RecordedRequest& request) {
    return answer(path, first, request);
  };
}

void IdempotencyLedger::SetListener(std::function<void(const KeyedArrival&)> listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

void IdempotencyLedger::Adopt(const KeyedArrival& arrival) {
  if (arrival.repeat || arrival.key.empty() || arrival.status == 0 || arrival.status >= 400) return;
  std::lock_guard lock(mu_);
  accepted_[arrival.path].try_emplace(
      arrival.key, Reply{.status = arrival.status, .body = arrival.body, .content_type = arrival.content_type});
}

std::map<std::string, std::string> IdempotencyLedger::Accepted(const std::string& path) const {
  std::lock_guard lock(mu_);
  std::map<std::string, std::string> bodies;
  if (auto found = accepted_.find(path); found != accepted_.end()) {
    for (const auto& [key, reply] : found->second) bodies[key] = reply.body;
  }
  return bodies;
}

std::vector<KeyedArrival> IdempotencyLedger::Arrivals() const {
  std::lock_guard lock(mu_);
  return arrivals_;
}

Reply IdempotencyLedger::answer(const std::string& path, const Responder& first, const RecordedRequest& request) {
  // The route's turn is taken for every arrival, so that a scripted delay or
  // drop applies to repeats as well.
  Reply reply = first(request);
  std::lock_guard lock(mu_);
  KeyedArrival arrival{.path = path, .key = KeyOf(request.body)};
  auto& keys = accepted_[path];
  if (!arrival.key.empty()) {
    if (auto known = keys.find(arrival.key); known != keys.end()) {
      arrival.repeat = true;
      const Reply& kept = known->second;
      reply.status = kept.status;
      reply.body = kept.body;
      reply.headers = kept.headers;
      reply.content_type = kept.content_type;
    } else if ((!reply.drop || reply.taken) && reply.status < 400) {
      // Filled in before the reply is stored, so that repeats get the finished text; the new key
      // is not in the map yet, hence the + 1.
      ReplaceAll(reply.body, "{seq}", std::to_string(keys.size() + 1));
      if (reply.body.find("{paid}") != std::string::npos) ReplaceAll(reply.body, "{paid}", PaidOf(request.body));
      keys.emplace(arrival.key, reply);
    }
  }
  arrival.dropped = reply.drop;
  if (!reply.drop || reply.taken) {
    arrival.status = reply.status;
    arrival.body = reply.body;
    arrival.content_type = reply.content_type;
  }
  arrivals_.push_back(arrival);
  // Runs with mu_ held, so a listener that calls back into this ledger would deadlock.
  if (listener_) listener_(arrival);
  return reply;
}

}  // namespace qb::fakes
