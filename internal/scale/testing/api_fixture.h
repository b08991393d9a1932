#pragma once

// The scale service served on the real local API, as the window attaches
// it, on an ephemeral port; requests go through the real HTTP client, as a
// sibling app's would.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "internal/httpx/client.h"
#include "internal/localapi/server.h"
#include "internal/scale/testing/scale_fixture.h"

namespace qb::scale::testing {

class ScaleAPITest : public ScaleTest {
 protected:
  void TearDown() override {
    if (api_) (void)api_->Stop(Context::Background());
  }

  // The local API with the module attached, as the window builds it.
  void Serve(clock::Duration limit = std::chrono::seconds(60)) {
    MakeModule();
    api_ = localapi::NewServer(
        {.Logger = log_.Logger(),
         .Cfg = {.Port = 0, .WriteTimeout = limit, .AllowedOrigins = {"http://localhost:*", "https://example.test"}},
         .Version = "1.2.3"},
        clock_);
    api_->AttachScale(module_);
    ASSERT_TRUE(api_->Start(Context::Background()));
    ASSERT_FALSE(api_->Addr().empty());
  }

  // A request to a route under "/api/v1/scale".
  httpx::Response Call(std::string method, std::string_view path, std::string body = "", httpx::Headers headers = {}) {
    const std::string url = "http://" + api_->Addr() + "/api/v1/scale" + std::string(path);
    auto response = http_->Do(Context::Background(), {.method = std::move(method),
                                                      .url = url,
                                                      .headers = std::move(headers),
                                                      .body = std::move(body),
                                                      .timeout = std::chrono::seconds(10)});
    EXPECT_TRUE(response) << response.error().Message();
    return response.value_or(httpx::Response{});
  }
  httpx::Response Post(std::string_view path, std::string body) {
    return Call("POST", path, std::move(body), {{"Content-Type", "application/json"}});
  }

  std::shared_ptr<httpx::Client> http_ = httpx::NewClient();
  std::unique_ptr<localapi::Server> api_;
};

}  // namespace qb::scale::testing
