#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/http_fake.h"

namespace qb::fakes {

// A till refund as the session lists it.
struct PosPayTillRefundState {
  std::string paymentID;
  std::int64_t amountMinor = 0;
  std::string status = "pending";
};

// What the session says in one answer.
struct PosPayState {
  std::string status = "open";
  std::int64_t revision = 1;
  std::int64_t amountMinor = 10000;
  std::int64_t remainderMinor = 10000;
  std::optional<std::string> orderID;
  bool orderPaid = false;
  std::string tillPath = "/t/abc";  // the till link's path; empty: no link
  std::optional<std::string> customerName;  // once the customer checked in
  std::int64_t rewardsMinor = 0;
  std::int64_t appCreditMinor = 0;
  std::int64_t rewardsBalanceMinor = 0;
  std::string invitationStatus;  // a request pushed to the customer's phone; empty: none
  std::vector<PosPayTillRefundState> tillRefunds;
};

// How one request goes wrong; it is recorded all the same.
struct PosPayFault {
  int status = 0;  // answered instead, when set
  bool drop = false;  // the connection closes after the backend acted
  std::chrono::milliseconds delay{0};
  // Requests in a row that fail so: a dropped connection is tried once more
  // by the HTTP client on a fresh one, so a reply lost for good takes two.
  int times = 1;
};

// One store's app payment sessions on the fake backend, as the till's
// pos-pay routes see them: the capability, a mint that makes one session per
// request key, and the session's actions, each answered with the next of
// the scripted states (the last one repeating); a phone lookup always finds
// Bola. Requests are counted per request key. Safe from any thread.
class PosPayBackend {
 public:
  // Serves store `storeID` on `server`; till links name `host`; the session
  // is `sessionID`.
  PosPayBackend(HttpFake& server, std::string storeID, std::string host, std::string sessionID);

  void SetCapability(bool enabled);
  void Script(std::vector<PosPayState> states);
  // The next requests to `action` ("mint", "status", "shown", "collect",
  // "cancel", "invite", "confirm-till-refund") fail so.
  void FailNext(const std::string& action, PosPayFault fault);
  // The action's requests go well again.
  void Mend(const std::string& action);

  // Requests by request key: the mints, the collections and the approval
  // requests.
  std::map<std::string, int> Mints() const;
  std::map<std::string, int> Collections() const;
  std::map<std::string, int> Invitations() const;
  // Requests to an action, "capability" and "lookup-phone" too.
  int Count(const std::string& action) const;
  // The bodies an action's requests were sent with, in order.
  std::vector<std::string> Bodies(const std::string& action) const;
  std::vector<std::string> CollectBodies() const { return Bodies("collect"); }

 private:
  struct Shared;
  Responder route(std::string action);
  std::map<std::string, int> Keyed(const std::string& action) const;

  std::string storeID_, host_, sessionID_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace qb::fakes
