#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "internal/clock/clock.h"
#include "internal/clock/task_pool.h"
#include "internal/httpserver/exchange.h"

namespace qb::print {
class ReceiptSpooler;
}

namespace qb::localapi {

// The reads of every open job event stream: each stream reads its job on a
// timer of the clock, and the read itself runs on this small pool, so that
// no stream holds a thread while it waits.
class JobFollowers : public std::enable_shared_from_this<JobFollowers> {
 public:
  JobFollowers() = default;

  // Reads the job every 500 ms and sends an event on each change of its
  // status, until the status is final, the job cannot be read or the
  // stream ends. `last_status` is the status of the event already sent.
  void Follow(std::shared_ptr<httpserver::Stream> stream, print::ReceiptSpooler& spooler, clock::Clock& clock,
              std::string job_id, std::string last_status);

  // No read starts after this; waits for those running.
  void Stop();

 private:
  struct Follower;
  // Arms the follower's next read.
  void schedule(const std::shared_ptr<Follower>& follower);
  void poll(const std::shared_ptr<Follower>& follower);

  std::mutex mu_;
  bool stopped_ = false;  // guarded by mu_
  clock::TaskPool reads_{2, 256};
};

// True for the statuses that end a job's event stream.
bool EndsEventStream(std::string_view status);

// One event: "data: " and the job's state as compact JSON, then an empty line.
std::string JobEvent(const std::string& encoded_status);

}  // namespace qb::localapi
