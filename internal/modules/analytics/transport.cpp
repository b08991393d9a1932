/*
 * Turns one batch body into an HTTP POST through a shared client and returns the bare status code.
 * A 500 is therefore a value, not an error; an error means that the client itself reported a
 * failure. Each call builds its own request, so the client pointer is the only state that calls
 * share.
 */
#include "internal/modules/analytics/transport.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "internal/httpx/client.h"

namespace qb::analytics {
namespace {

using namespace std::chrono_literals;

constexpr auto kRequestTimeout = 15s;

class HttpTransport final : public Transport {
 public:
  // The client must not be null, as Post uses it unchecked.
  explicit HttpTransport(std::shared_ptr<httpx::Client> client) : client_(std::move(client)) {}

  Result<int> Post(const Context& ctx, const std::string& url, const std::string& write_key,
                   const std::string& body) override {
    httpx::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"X-Quarn-Write-Key", write_key}};
    request.body = body;
    request.timeout = kRequestTimeout;
    request.follow_redirects = false;
    // The answer's body means nothing to us; taking it in chunks keeps a
    // large one from failing an accepted upload.
    request.on_body = [](std::string_view) { return Ok(); };
    auto response = client_->Do(ctx, request);
    if (!response) return Fail(response.error());
    return response->status;
  }

 private:
  std::shared_ptr<httpx::Client> client_;
};

}  // namespace

std::shared_ptr<Transport> NewHttpTransport(std::shared_ptr<httpx::Client> client) {
  return std::make_shared<HttpTransport>(std::move(client));
}

}  // namespace qb::analytics
