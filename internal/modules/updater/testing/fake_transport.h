#pragma once

// A scripted HTTP transport for the updater's tests: it answers by URL,
// records what was asked, streams bodies in chunks like the real client, and
// can hold a request until the test lets it go.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/httpx/client.h"

namespace qb::updater::testing {

struct Reply {
  int status = 200;
  httpx::Headers headers{};
  std::string body{};
  bool send_length = true;  // a Content-Length header and a progress total
  std::optional<std::uint64_t> claimed_length{};  // a length other than the body's
  std::size_t chunk = 16 * 1024;
};

struct SeenRequest {
  std::string method;
  std::string url;
  httpx::Headers headers;
  bool follow_redirects;
  bool streamed;
  std::uint64_t max_body_bytes;
};

class FakeTransport final : public httpx::Client {
 public:
  void Set(const std::string& url, Reply reply) {
    std::lock_guard lock(mu_);
    replies_[url] = std::move(reply);
  }

  // Requests for `url` wait until Release.
  void Hold(const std::string& url) {
    std::lock_guard lock(mu_);
    held_url_ = url;
  }
  void Release() {
    std::lock_guard lock(mu_);
    held_url_.clear();
    cv_.notify_all();
  }

  std::vector<SeenRequest> Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  int Count(const std::string& url) const {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [&](const auto& r) { return r.url == url; }));
  }
  // Waits (bounded, so a broken test fails instead of hanging) until `count`
  // requests for `url` have arrived.
  bool WaitForCount(const std::string& url, int count) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::count_if(seen_.begin(), seen_.end(), [&](const auto& r) { return r.url == url; }) >= count;
    });
  }

  [[nodiscard]] Result<httpx::Response> Do(const Context& ctx, const httpx::Request& request) override {
    Reply reply;
    // Registered before the lock is taken: on an ended context it runs at once.
    auto wake = ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    {
      std::unique_lock lock(mu_);
      seen_.push_back({request.method, request.url, request.headers, request.follow_redirects,
                       static_cast<bool>(request.on_body), request.max_body_bytes});
      cv_.notify_all();
      cv_.wait(lock, [&] { return held_url_ != request.url || ctx.Done(); });
      auto found = replies_.find(request.url);
      if (found == replies_.end()) return Fail("no route to " + request.url);
      reply = found->second;
    }
    if (auto s = ctx.Check(); !s) return Fail(s.error());
    httpx::Response response{reply.status, reply.headers, {}};
    std::uint64_t length = reply.claimed_length.value_or(reply.body.size());
    if (reply.send_length) response.headers.emplace_back("Content-Length", std::to_string(length));
    if (reply.body.size() > request.max_body_bytes) return Fail(std::string("response body too large"));
    if (!request.on_body) {
      response.body = reply.body;
      return response;
    }
    std::uint64_t total = reply.send_length ? length : 0;
    if (request.on_progress) request.on_progress(0, total);
    for (std::size_t at = 0; at < reply.body.size(); at += reply.chunk) {
      std::string_view piece = std::string_view(reply.body).substr(at, reply.chunk);
      if (request.on_progress) request.on_progress(at + piece.size(), total);
      if (auto s = request.on_body(piece); !s) return Fail(s.error());
    }
    return response;
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::string, Reply> replies_;
  std::vector<SeenRequest> seen_;
  std::string held_url_;
};

}  // namespace qb::updater::testing
