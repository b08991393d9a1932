#include "internal/modules/telemetry/sentry_client.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/ids/uuid.h"
#include "internal/modules/telemetry/envelope.h"
#include "internal/modules/telemetry/scrub.h"
#include "internal/modules/telemetry/stack_trace.h"

namespace qb::telemetry {

namespace {

std::string NewEventId() {
  std::string id = ids::NewUUIDv4();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id;
}

}  // namespace

Result<std::shared_ptr<SentryClient>> SentryClient::New(SentryOptions options) {
  auto dsn = ParseDsn(options.dsn);
  if (!dsn) return Fail(dsn.error());
  return std::shared_ptr<SentryClient>(new SentryClient(std::move(options), std::move(*dsn)));
}

SentryClient::SentryClient(SentryOptions options, Dsn dsn)
    : options_(std::move(options)),
      endpoint_(dsn.EnvelopeUrl()),
      auth_header_(dsn.AuthHeader(fmt::format("{}/{}", kSdkName, options_.release))),
      http_(options_.http ? options_.http : httpx::NewClient()),
      random_(std::random_device{}()) {
  sender_ = std::thread([this] { SendLoop(); });
}

SentryClient::~SentryClient() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  lifetime_.second();
  sender_.join();
}

void SentryClient::SetTag(std::string key, std::string value) {
  std::lock_guard lock(mu_);
  tags_[std::move(key)] = std::move(value);
}

void SentryClient::SetContext(std::string name, Fields fields) {
  std::lock_guard lock(mu_);
  contexts_[std::move(name)] = std::move(fields);
}

std::optional<std::string> SentryClient::Capture(Event event) {
  {
    std::lock_guard lock(mu_);
    if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= options_.sample_rate) return std::nullopt;
    for (const auto& [key, value] : tags_) event.tags.try_emplace(key, value);
    for (const auto& [name, fields] : contexts_) event.contexts.try_emplace(name, fields);
  }
  auto now = std::chrono::system_clock::now();
  if (event.event_id.empty()) event.event_id = NewEventId();
  if (event.timestamp == std::chrono::system_clock::time_point{}) event.timestamp = now;
  event.release = options_.release;
  event.environment = options_.environment;
  event.server_name = options_.server_name;
  if (options_.attach_stacktrace && event.exceptions.empty() && event.thread_stack.empty()) {
    event.thread_stack = CurrentStack(1);
  }
  ScrubEvent(event);
  std::string envelope = EncodeEnvelope(event, now);

  std::unique_lock lock(mu_);
  if (queue_.size() >= options_.queue_limit) {
    lock.unlock();
    options_.logger.Warn("crash report dropped, queue full", {{"limit", options_.queue_limit}});
    return std::nullopt;
  }
  queue_.push_back(std::move(envelope));
  lock.unlock();
  wake_.notify_one();
  return event.event_id;
}

bool SentryClient::Flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !sending_; });
}

void SentryClient::SendLoop() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::string envelope = std::move(queue_.front());
    queue_.pop_front();
    sending_ = true;
    lock.unlock();
    Deliver(envelope);
    lock.lock();
    sending_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

void SentryClient::Deliver(const std::string& envelope) {
  httpx::Request request{
      .method = "POST",
      .url = endpoint_,
      .headers = {{"Content-Type", std::string(kEnvelopeContentType)}, {"X-Sentry-Auth", auth_header_}},
      .body = envelope,
      .timeout = options_.send_timeout,
      .follow_redirects = false,
      .max_body_bytes = 64 << 10,
  };
  auto response = http_->Do(lifetime_.first, request);
  if (!response) {
    if (!lifetime_.first.Done()) options_.logger.Warn("crash report not sent", {{"error", response.error()}});
  } else if (response->status >= 300) {
    options_.logger.Warn("crash report not sent", {{"status", response->status}});
  }
}

}  // namespace qb::telemetry
