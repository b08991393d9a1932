#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/http_fake.h"

namespace qb::fakes {

// One request as the backend's idempotent routes (order placement, receipt
// upload) saw it: the body's "idempotency_key", and whether the key had been
// accepted before.
struct KeyedArrival {
  std::string path;
  std::string key;  // empty when the body carries none
  bool repeat = false;
  int status = 0;     // what was answered (0: dropped before it was taken)
  std::string body;   // and with what
  std::string content_type;
  bool dropped = false;  // the connection closed instead of the answer
};

// Remembers, per route, the first accepted answer for each "idempotency_key"
// and answers a repeat of the key with it, as the backend does: a sale or a
// receipt sent twice stays one. The route's own responder decides each
// arrival (a refusal or a drop is not remembered, so the next try is a
// first arrival again, unless the drop says the request was taken: only
// its answer was lost); for a repeat only its delay and drop are kept. In an
// accepted first answer, "{seq}" becomes the number of keys the route has
// accepted so far, so each key gets an order of its own, and "{paid}" the sum
// of the body's payment.payment_methods amounts to two places, so that the
// order's total is what the sale paid. Safe from any thread.
class IdempotencyLedger {
 public:
  // Wraps `first` for requests to `path`.
  Responder Route(std::string path, Responder first);
  // Takes an accepted first arrival an earlier ledger recorded (a fake
  // started again over its log), so that its key keeps its answer and the
  // next key gets the next "{seq}". Any other arrival is ignored.
  void Adopt(const KeyedArrival& arrival);
  // Called with every arrival, on the server's thread; must not block.
  void SetListener(std::function<void(const KeyedArrival&)> listener);

  // The accepted answer's body for each key of `path`.
  std::map<std::string, std::string> Accepted(const std::string& path) const;
  // Every arrival, in order.
  std::vector<KeyedArrival> Arrivals() const;

 private:
  Reply answer(const std::string& path, const Responder& first, const RecordedRequest& request);

  mutable std::mutex mu_;
  std::map<std::string, std::map<std::string, Reply>> accepted_;  // by path, then key
  std::vector<KeyedArrival> arrivals_;
  std::function<void(const KeyedArrival&)> listener_;
};

}  // namespace qb::fakes
