#pragma once

// The cloud link's tests run against real parts: the fake backend on
// loopback, a migrated SQLite file and a key file in a private folder, and a
// fake clock for expiry and the reachability window.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/httpx/client.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace qb::connect::testing {

using namespace std::chrono_literals;
using fakes::Reply;

// A JSON reply.
inline Reply Json(int status, std::string body) {
  return Reply{.status = status, .body = std::move(body), .content_type = "application/json"};
}

// The header names a request carried, but for those every HTTP client adds.
inline std::set<std::string> HeaderNames(const fakes::RecordedRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.headers) {
    if (name != "Host" && name != "Content-Length") names.insert(name);
  }
  return names;
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
    protector_ = std::make_shared<protect::Protector>(platform::NewFileKeyStore(dir_.path() / "keys"),
                                                      "device-credentials");
    auth_ = std::make_shared<AuthStore>(db_, protector_, clock_);
    client_ = NewClient(server_->BaseUrl());
  }

  std::shared_ptr<APIClient> NewClient(const std::string& base_url) {
    return std::make_shared<APIClient>(base_url, auth_, log_.Logger(), "1.2.3", httpx::NewClient(), clock_);
  }

  // Pairs the device with a token that expires `valid_for` from now.
  void Pair(clock::Duration valid_for = 1h, std::string access = "device-access",
            std::string refresh = "device-refresh") {
    AuthCredentials credentials{.DeviceID = "dev-1",
                                .StoreID = "42",
                                .AccessToken = std::move(access),
                                .RefreshToken = std::move(refresh),
                                .ExpiresAt = clock_->Now() + std::chrono::duration_cast<std::chrono::seconds>(valid_for),
                                .PairedAt = clock_->Now()};
    ASSERT_TRUE(auth_->Save(ctx_, credentials));
  }

  // Signs a staff member in.
  void SignIn(std::string id_token = "id-token", std::string session = "session-1") {
    client_->SetUserToken(std::move(id_token));
    client_->SetSessionToken(std::move(session));
  }

  // The requests that reached `path`.
  std::vector<fakes::RecordedRequest> RequestsTo(const std::string& path) const {
    std::vector<fakes::RecordedRequest> found;
    for (auto& request : server_->Requests()) {
      if (request.path == path) found.push_back(request);
    }
    return found;
  }

  Context ctx_ = Context::Background();
  testsupport::TempDir dir_;
  testsupport::CapturedLog log_;
  std::shared_ptr<clock::FakeClock> clock_ =
      std::make_shared<clock::FakeClock>(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  std::shared_ptr<store::SQLiteStore> db_;
  std::shared_ptr<protect::Protector> protector_;
  std::shared_ptr<AuthStore> auth_;
  std::unique_ptr<fakes::HttpFake> server_ = fakes::HttpFake::Start();
  std::shared_ptr<APIClient> client_;
};

}  // namespace qb::connect::testing
