/*
 * Wraps a transport in a client that follows redirects itself, so that each redirect target passes
 * validateHTTPSURL before it is requested. Do sends one hop at a time with the transport's own
 * following switched off, and a fresh HeldBody buffers each streamed body until the status is
 * known. A held 2xx body then goes to the caller's on_body, a followed redirect's is dropped, and
 * any other is returned in the response's body.
 */
#include "internal/modules/updater/update_client.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "internal/modules/updater/url_rule.h"

namespace qb::updater {
namespace {

constexpr int kMaxRequests = 10;

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The streamed body of one response, held back until the response turns out
// to be worth handing on, or it grows past what a redirect carries.
class HeldBody {
 public:
  explicit HeldBody(const httpx::Request& caller) : caller_(caller) {}

  Status OnChunk(std::string_view chunk) {
    if (passing_) return caller_.on_body(chunk);
    held_.append(chunk);
    // A body of exactly kHeldBodyBytes is still held; one byte more releases it all, and later
    // chunks go straight through.
    if (held_.size() <= kHeldBodyBytes) return Ok();
    return Release();
  }

  void OnProgress(std::uint64_t received, std::uint64_t total) {
    if (passing_) {
      if (caller_.on_progress) caller_.on_progress(received, total);
      return;
    }
    // Only the latest pair is kept; Release reports it once, ahead of the held bytes.
    last_progress_ = {received, total};
  }

  // Once past the hold nothing can be taken back.
  bool Passed() const { return passing_; }

  // Hands the held bytes, and the progress seen so far, to the caller.
  Status Release() {
    passing_ = true;
    if (caller_.on_progress && last_progress_) caller_.on_progress(last_progress_->first, last_progress_->second);
    std::string held = std::move(held_);
    held_.clear();
    return held.empty() ? Ok() : caller_.on_body(held);
  }

  std::string Take() { return std::move(held_); }

 private:
  const httpx::Request& caller_;
  std::string held_;
  bool passing_ = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last_progress_;
};

class RedirectCheckingClient final : public httpx::Client {
 public:
  explicit RedirectCheckingClient(std::shared_ptr<httpx::Client> transport) : transport_(std::move(transport)) {}

  Result<httpx::Response> Do(const Context& ctx, const httpx::Request& request) override {
    httpx::Request hop = request;
    hop.follow_redirects = false;
    // The count includes the first request: a redirect in the tenth response fails, so at most
    // nine are followed.
    for (int made = 1;; ++made) {
      HeldBody body(request);
      if (request.on_body) {
        // Set anew for each hop, since the callbacks refer to a body that lives for one round
        // only.
        hop.on_body = [&body](std::string_view chunk) { return body.OnChunk(chunk); };
        hop.on_progress = [&body](std::uint64_t received, std::uint64_t total) { body.OnProgress(received, total); };
      }
      auto response = transport_->Do(ctx, hop);
      if (!response) return response;

      auto location = response->Header("Location");
      // A redirect status without a Location counts as a final answer.
      if (!IsRedirect(response->status) || !location) {
        // Past the hold the caller has already been streamed the bytes, even those of a 404.
        if (!request.on_body || body.Passed()) return response;
        if (response->status / 100 == 2) {
          if (auto s = body.Release(); !s) return Fail(s.error());
        } else {
          response->body = body.Take();
        }
        return response;
      }
      if (body.Passed()) return Fail(std::string("redirect response with an oversized body"));
      if (made >= kMaxRequests) return Fail(fmt::format("stopped after {} redirects", kMaxRequests));
      // Resolved against the current hop, not the first URL, so relative targets work along a
      // chain.
      auto target = resolveReference(hop.url, *location);
      if (!target) return Fail(target.error());
      if (auto s = validateHTTPSURL(*target); !s) return Fail(s.error());
      hop.url = std::move(*target);
      // As browsers do: 301, 302 and 303 turn anything but HEAD into a GET.
      if (response->status <= 303 && hop.method != "HEAD") {
        // 307 and 308 skip this and repeat the method and body.
        hop.method = "GET";
        hop.body.clear();
      }
    }
  }

 private:
  std::shared_ptr<httpx::Client> transport_;
};

}  // namespace

std::shared_ptr<httpx::Client> updateHTTPClient(std::shared_ptr<httpx::Client> transport) {
  return std::make_shared<RedirectCheckingClient>(std::move(transport));
}

}  // namespace qb::updater
