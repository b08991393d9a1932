#pragma once

// Test doubles of the analytics package: a scripted HTTP client that
// records what it is sent, and a sink that keeps what facades hand it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "internal/httpx/client.h"
#include "internal/modules/analytics/sink.h"

namespace qb::analytics::testing {

// Answers each request with the next scripted outcome (a status, or an
// error for a transport failure), then with `fallback` once the script is
// used up.
class ScriptedClient final : public httpx::Client {
 public:
  struct Sent {
    httpx::Request request;  // without its callbacks
    bool had_body_sink = false;
  };

  void SetFallback(Result<int> outcome) {
    std::lock_guard lock(mu_);
    fallback_ = std::move(outcome);
  }
  // Runs inside Do before the answer, with the request's context.
  void SetDuring(std::function<void(const Context&)> hook) {
    std::lock_guard lock(mu_);
    during_ = std::move(hook);
  }

  void Script(std::vector<Result<int>> outcomes) {
    std::lock_guard lock(mu_);
    script_.insert(script_.end(), outcomes.begin(), outcomes.end());
  }

  [[nodiscard]] Result<httpx::Response> Do(const Context& ctx, const httpx::Request& request) override {
    Result<int> outcome = 0;
    std::function<void(const Context&)> hook;
    {
      std::lock_guard lock(mu_);
      Sent sent{request, static_cast<bool>(request.on_body)};
      sent.request.on_body = nullptr;
      sent.request.on_progress = nullptr;
      sent_.push_back(std::move(sent));
      if (script_.empty()) {
        outcome = fallback_;
      } else {
        outcome = script_.front();
        script_.pop_front();
      }
      hook = during_;
    }
    cv_.notify_all();
    if (hook) hook(ctx);
    if (!outcome) return Fail(outcome.error());
    return httpx::Response{*outcome, {}, {}};
  }

  std::vector<Sent> Requests() const {
    std::lock_guard lock(mu_);
    return sent_;
  }

  // Waits (bounded, so that a fault fails instead of hanging) for `count`
  // requests.
  bool WaitForRequests(std::size_t count) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_.size() >= count; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  Result<int> fallback_ = 200;
  std::function<void(const Context&)> during_;
  std::deque<Result<int>> script_;
  std::vector<Sent> sent_;
};

class RecordingSink final : public Sink {
 public:
  void Enqueue(std::string_view event) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(event);
  }
  void TriggerFlush() override {
    std::lock_guard lock(mu_);
    ++flushes_;
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  int Flushes() const {
    std::lock_guard lock(mu_);
    return flushes_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> events_;
  int flushes_ = 0;
};

}  // namespace qb::analytics::testing
