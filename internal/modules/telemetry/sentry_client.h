#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/httpx/client.h"
#include "internal/logging/logger.h"
#include "internal/modules/telemetry/dsn.h"
#include "internal/modules/telemetry/event.h"

// Our client of the crash-report service: events are completed with the
// settings and the scope, sampled, scrubbed of secrets and queued; one
// sender task posts them as envelopes to the project's endpoint.
namespace qb::telemetry {

struct SentryOptions {
  std::string dsn{};
  std::string environment = "production";
  std::string release{};
  std::string server_name{};
  double sample_rate = 1.0;  // the share of events sent, in (0, 1]
  // Events with neither an exception nor a stack get the capturing thread's.
  bool attach_stacktrace = true;
  std::shared_ptr<httpx::Client> http{};  // a default client when empty
  // For the client's own troubles (warn level and below, so nothing it logs
  // is ever reported again).
  logging::Logger logger = logging::Discard();
  std::size_t queue_limit = 100;
  std::chrono::milliseconds send_timeout{std::chrono::seconds(30)};
};

class SentryClient {
 public:
  // Fails when the DSN is unusable.
  [[nodiscard]] static Result<std::shared_ptr<SentryClient>> New(SentryOptions options);
  // Ends the sender; what is still queued is dropped.
  ~SentryClient();
  SentryClient(const SentryClient&) = delete;
  SentryClient& operator=(const SentryClient&) = delete;

  const SentryOptions& options() const { return options_; }

  // The scope: tags and contexts every later event carries (an event's own
  // entries of the same name win).
  void SetTag(std::string key, std::string value);
  void SetContext(std::string name, Fields fields);

  // Completes, samples, scrubs and queues the event without blocking. Gives
  // the event ID, or nothing when the event was sampled out or the queue was
  // full.
  std::optional<std::string> Capture(Event event);

  // Waits until every queued event has been sent (or failed); false when
  // `timeout` passed first.
  bool Flush(std::chrono::milliseconds timeout);

 private:
  SentryClient(SentryOptions options, Dsn dsn);
  void SendLoop();
  void Deliver(const std::string& envelope);

  const SentryOptions options_;
  const std::string endpoint_;
  const std::string auth_header_;
  std::shared_ptr<httpx::Client> http_;
  // Ends a send in progress when the client goes.
  std::pair<Context, CancelFunc> lifetime_ = WithCancel(Context::Background());

  std::mutex mu_;
  std::condition_variable wake_;  // work queued or stopping
  std::condition_variable idle_;  // queue drained
  std::map<std::string, std::string> tags_;
  std::map<std::string, Fields> contexts_;
  std::mt19937_64 random_;
  std::deque<std::string> queue_;
  bool sending_ = false;
  bool stopping_ = false;
  std::thread sender_;  // last: started once everything above exists
};

}  // namespace qb::telemetry
