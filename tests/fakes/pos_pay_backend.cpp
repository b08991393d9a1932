/*
 * Plays a store's payment backend for one fixed session, as HTTP routes on a fake server. The
 * constructor registers them all; most go through route(), which counts the request, notes its
 * body and request key, and answers with the next scripted session state, possibly altered by a
 * queued fault. Capability and phone lookup have handlers of their own that use neither the script
 * nor the faults. The handlers and the object share one Shared block, whose mutex is taken by
 * handlers, setters and getters alike.
 */
#include "tests/fakes/pos_pay_backend.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace qb::fakes {

struct PosPayBackend::Shared {
  std::mutex mu;
  bool enabled = true;
  // Must never be empty: route() takes size() - 1 as its upper bound, which would wrap round at
  // zero. Script() keeps this rule by adding a default state to an empty list.
  std::vector<PosPayState> states{PosPayState{}};
  std::size_t next = 0;
  std::map<std::string, PosPayFault> faults;
  std::map<std::string, std::map<std::string, int>> keyed;  // by action, then request key
  std::map<std::string, int> counts;
  std::map<std::string, std::vector<std::string>> bodies;
};

PosPayBackend::PosPayBackend(HttpFake& server, std::string storeID, std::string host, std::string sessionID)
    : storeID_(std::move(storeID)),
      host_(std::move(host)),
      sessionID_(std::move(sessionID)),
      shared_(std::make_shared<Shared>()) {
  const std::string base = "/v1/api/pos-pay/store/" + storeID_ + "/";
  server.On("GET", base + "capability/", [shared = shared_](const RecordedRequest&) {
    std::lock_guard lock(shared->mu);
    ++shared->counts["capability"];
    return Reply{.status = 200,
                 .body = nlohmann::json{{"enabled", shared->enabled}, {"reason", shared->enabled ? "" : "off"}}.dump(),
                 .content_type = "application/json"};
  });
  server.On("POST", base + "mint/", route("mint"));
  const std::string session = base + "sessions/" + sessionID_ + "/";
  server.On("POST", session + "lookup-phone/", [shared = shared_](const RecordedRequest& request) {
    std::lock_guard lock(shared->mu);
    ++shared->counts["lookup-phone"];
    shared->bodies["lookup-phone"].push_back(request.body);
    return Reply{.status = 200,
                 .body = R"({"customer_name":"Bola","store_credit_balance_minor":2500,"store_credit_offer_minor":100})",
                 .content_type = "application/json"};
  });
  server.On("GET", session, route("status"));
  for (const char* action : {"shown", "collect", "cancel", "invite", "confirm-till-refund"}) {
    server.On("POST", session + action + "/", route(action));
  }
}

Responder PosPayBackend::route(std::string action) {
  // Copies: the server may outlive this object.
  return [shared = shared_, store = storeID_, host = host_, id = sessionID_, action](const RecordedRequest& request) {
    std::lock_guard lock(shared->mu);
    // Counted before any fault is applied, so Count(), Keyed() and Bodies() include requests that
    // were then failed or dropped.
    ++shared->counts[action];
    // An empty body, as on a status GET, is read as {}; malformed JSON gives a value that is no
    // object. Both leave the key empty, and Keyed() then skips the request while the counts and
    // bodies still take it.
    const nlohmann::json body = nlohmann::json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    const std::string key = body.is_object() ? body.value("request_key", std::string()) : std::string();
    if (!key.empty()) ++shared->keyed[action][key];
    shared->bodies[action].push_back(request.body);
    // The last state repeats: with two states, requests get numbers 0, 1, 1, 1. The position is
    // shared by all actions that use route(), so a status poll and a collect move the same script,
    // and a request that meets a fault uses up its state too.
    const PosPayState& state = shared->states[std::min(shared->next, shared->states.size() - 1)];
    ++shared->next;
    nlohmann::json session{{"id", id},
                           {"store_id", store},
                           {"status", state.status},
                           {"revision", state.revision},
                           {"currency", "NGN"},
                           {"amount_minor", state.amountMinor},
                           {"store_credit_applied_minor", state.rewardsMinor},
                           {"app_credit_applied_minor", state.appCreditMinor},
                           {"remainder_minor", state.remainderMinor},
                           {"order_paid", state.orderPaid},
                           {"short_code", state.tillPath.empty() ? "" : "K7Q2"},
                           {"store_credit_balance_minor", state.rewardsBalanceMinor},
                           {"invitation_status", state.invitationStatus},
                           {"till_refunds", nlohmann::json::array()}};
    for (const PosPayTillRefundState& refund : state.tillRefunds) {
      session["till_refunds"].push_back(
          {{"payment_id", refund.paymentID}, {"amount_minor", refund.amountMinor}, {"status", refund.status}});
    }
    if (state.orderID) session["order_id"] = *state.orderID;
    if (state.customerName) session["customer_name"] = *state.customerName;
    if (!state.tillPath.empty()) session["till_url"] = "https://" + host + state.tillPath;
    Reply reply{.status = 200, .body = session.dump(), .content_type = "application/json"};
    if (auto fault = shared->faults.find(action); fault != shared->faults.end()) {
      // Status 0 keeps the session answer and applies just the drop and delay. Another status puts
      // an error body in its place.
      if (fault->second.status != 0) reply = Reply{.status = fault->second.status, .body = R"({"detail":"down"})",
                                                   .content_type = "application/json"};
      reply.drop = fault->second.drop;
      reply.delay = fault->second.delay;
      // A fault with times 2 goes to 1 and stays, then to 0 and is erased. The erase comes last,
      // because it invalidates the iterator the lines above read from.
      if (--fault->second.times <= 0) shared->faults.erase(fault);
    }
    return reply;
  };
}

void PosPayBackend::SetCapability(bool enabled) {
  std::lock_guard lock(shared_->mu);
  shared_->enabled = enabled;
}

void PosPayBackend::Script(std::vector<PosPayState> states) {
  std::lock_guard lock(shared_->mu);
  if (states.empty()) states.push_back({});
  shared_->states = std::move(states);
  shared_->next = 0;
}

void PosPayBackend::FailNext(const std::string& action, PosPayFault fault) {
  std::lock_guard lock(shared_->mu);
  // One fault per action: a new one replaces the old along with its remaining times.
  shared_->faults[action] = fault;
}

void PosPayBackend::Mend(const std::string& action) {
  std::lock_guard lock(shared_->mu);
  shared_->faults.erase(action);
}

std::map<std::string, int> PosPayBackend::Keyed(const std::string& action) const {
  std::lock_guard lock(shared_->mu);
  // Looked up with find(), since operator[] would add an empty entry for an action that has not
  // been seen; the caller gets a copy made under the lock.
  auto found = shared_->keyed.find(action);
  return found == shared_->keyed.end() ? std::map<std::string, int>{} : found->second;
}

std::map<std::string, int> PosPayBackend::Mints() const { return Keyed("mint"); }
std::map<std::string, int> PosPayBackend::Collections() const { return Keyed("collect"); }
std::map<std::string, int> PosPayBackend::Invitations() const { return Keyed("invite"); }

int PosPayBackend::Count(const std::string& action) const {
  std::lock_guard lock(shared_->mu);
  auto found = shared_->counts.find(action);
  return found == shared_->counts.end() ? 0 : found->second;
}

std::vector<std::string> PosPayBackend::Bodies(const std::string& action) const {
  std::lock_guard lock(shared_->mu);
  auto found = shared_->bodies.find(action);
  return found == shared_->bodies.end() ? std::vector<std::string>{} : found->second;
}

}  // namespace qb::fakes
