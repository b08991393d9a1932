#pragma once

// The local API's tests run the real server on an ephemeral port over real
// parts: a migrated SQLite file, the receipt spooler, the station sync
// hydrated from the fake backend and the device WebSocket, and libcurl as
// the client. One fake clock runs every timer.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/events/testing/recording_bus.h"
#include "internal/httpx/client.h"
#include "internal/localapi/server.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/testing/receipts.h"

namespace qb::localapi::testing {

using namespace std::chrono_literals;

inline const std::vector<std::string> kOrigins = {"http://localhost:*", "https://example.test", "https://*.example.test"};

// A receipt that passes validation, as JSON.
inline std::string ValidPayload() {
  print::ReceiptPayload payload = print::testing::Receipt();
  payload.OrderDate = "2025-01-01T10:00:00Z";
  return print::ToJSON(payload);
}

// A GET of an event stream on its own thread, keeping what arrives.
class EventStreamClient {
 public:
  EventStreamClient(std::string url, bool leave_after_first = false)
      : thread_([this, url = std::move(url), leave_after_first] {
          auto client = httpx::NewClient();
          httpx::Request request{.url = url, .timeout = 60s};
          request.on_body = [this, leave_after_first](std::string_view chunk) -> Status {
            std::lock_guard lock(mu_);
            body_ += chunk;
            if (leave_after_first && body_.find("\n\n") != std::string::npos) return Fail("client leaves");
            return Ok();
          };
          auto response = client->Do(Context::Background(), request);
          std::lock_guard lock(mu_);
          status_ = response ? response->status : -1;
          contentType_ = response ? response->Header("Content-Type").value_or("") : "";
          ended_ = true;
        }) {}
  ~EventStreamClient() { thread_.join(); }

  std::vector<std::string> Events() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> events;
    for (std::size_t start = 0, end; (end = body_.find("\n\n", start)) != std::string::npos; start = end + 2) {
      events.push_back(body_.substr(start, end - start));
    }
    return events;
  }
  std::string Body() const {
    std::lock_guard lock(mu_);
    return body_;
  }
  bool Ended() const {
    std::lock_guard lock(mu_);
    return ended_;
  }
  int StatusCode() const {
    std::lock_guard lock(mu_);
    return status_;
  }
  std::string ContentType() const {
    std::lock_guard lock(mu_);
    return contentType_;
  }

 private:
  mutable std::mutex mu_;
  std::string body_;
  bool ended_ = false;
  int status_ = 0;
  std::string contentType_;
  std::jthread thread_;
};

class LocalApiTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
    printers_ = std::make_shared<print::PrinterRepo>(*db_, *clock_);
    jobs_ = std::make_unique<print::ReceiptJobRepo>(*db_, *clock_);
  }
  void TearDown() override {
    if (server_api_) (void)server_api_->Stop(Context::Background());
    if (spooler_) spooler_->Stop();
  }

  // The receipt spooler over the CUPS driver; its workers start only when
  // a test starts them.
  void MakeSpooler(std::shared_ptr<const print::Renderer> renderer = nullptr) {
    spooler_ = std::make_shared<print::ReceiptSpooler>(*jobs_, *printers_, print::NewCUPSDriver(log_.Logger(), *clock_),
                                                       std::move(renderer), *bus_, log_.Logger(), print::SpoolerConfig{},
                                                       print::DefaultReceiptConfig(), *clock_);
  }

  // The station sync, hydrated from the fake backend's store configuration.
  void SyncStations(const std::string& config) {
    server_->Script("GET", "/v1/api/brenk/config/", {connect::testing::Json(200, config)});
    stations_ = std::make_shared<connect::StationSync>(client_, db_, log_.Logger(), nullptr);
    ASSERT_TRUE(stations_->Sync(ctx_));
  }

  ServerDeps AllDeps() {
    return {.Spooler = spooler_,
            .Printers = printers_,
            .Stations = stations_,
            .Connection = ws_,
            .Logger = log_.Logger(),
            .Cfg = Cfg(),
            .Version = "1.2.3"};
  }
  Config Cfg(clock::Duration limit = 60s) const {
    return {.Enabled = true, .Port = 0, .ReadTimeout = 30s, .WriteTimeout = limit, .AllowedOrigins = kOrigins};
  }

  void Serve(ServerDeps deps) {
    server_api_ = NewServer(std::move(deps), *clock_);
    ASSERT_TRUE(server_api_->Start(ctx_));
    ASSERT_FALSE(server_api_->Addr().empty()) << "the server did not start";
  }

  std::string Url(std::string_view path) const { return "http://" + server_api_->Addr() + std::string(path); }
  std::uint16_t Port() const {
    const std::string addr = server_api_->Addr();
    return static_cast<std::uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
  }

  httpx::Response Call(std::string method, std::string_view path, std::string body = "", httpx::Headers headers = {}) {
    auto response = http_->Do(ctx_, {.method = std::move(method),
                                     .url = Url(path),
                                     .headers = std::move(headers),
                                     .body = std::move(body),
                                     .timeout = 10s});
    EXPECT_TRUE(response) << response.error().Message();
    return response.value_or(httpx::Response{});
  }
  httpx::Response Print(std::string body) {
    return Call("POST", "/api/v1/print/receipt", std::move(body), {{"Content-Type", "application/json"}});
  }

  void Exec(const std::string& sql) {
    auto done = db_->Exec(ctx_, sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().Message();
  }

  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<print::PrinterRepo> printers_;
  std::unique_ptr<print::ReceiptJobRepo> jobs_;
  std::shared_ptr<print::ReceiptSpooler> spooler_;
  std::shared_ptr<connect::StationSync> stations_;
  std::shared_ptr<connect::WSClient> ws_;
  std::shared_ptr<httpx::Client> http_ = httpx::NewClient();
  std::unique_ptr<Server> server_api_;
};

}  // namespace qb::localapi::testing
