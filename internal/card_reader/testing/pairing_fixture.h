#pragma once

// The pairing service over real parts: the configuration file in a private
// folder through the real loader (read back by a fresh load), and the cloud
// link's REST client with a staff session against the fake backend.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/card_reader/config.h"
#include "internal/card_reader/service.h"
#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::card_reader::testing {

inline constexpr const char* kLocationsPath = "/v1/api/payment/card-present/42/terminal/locations";
inline constexpr const char* kReadersPath = "/v1/api/payment/card-present/42/terminal/readers";

class PairingTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", dir_.path().string());
    env_.Set("QUARN_BRENK_CONFIG_FILE", ConfigPath());
    std::filesystem::create_directories(ConfigFolder());
    auto loaded = config::Load(logging::Discard());
    ASSERT_TRUE(loaded) << loaded.error().Message();
    cfg_ = *loaded;
    service_ = std::make_shared<Service>(NewAPIClientDreskClient(client_), cfg_, log_.Logger());
  }

  std::filesystem::path ConfigFolder() const { return dir_.path() / "cfg"; }
  std::string ConfigPath() const { return (ConfigFolder() / "quarn-brenk.toml").string(); }

  // What the next start would read from the file.
  Config Reloaded() const {
    auto loaded = config::Load(logging::Discard());
    EXPECT_TRUE(loaded) << loaded.error().Message();
    return loaded ? Load(**loaded) : Config{};
  }

  // The pairing as an earlier run left it.
  void Paired(const Config& pairing) { ASSERT_TRUE(Save(pairing, *cfg_)); }

  // "<method> <path> <body>" of every request that reached the backend.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const auto& request : server_->Requests()) {
      sent.push_back(request.method + " " + request.path + " " + request.body);
    }
    return sent;
  }

  testsupport::ScopedEnv env_;
  std::shared_ptr<config::WritableProvider> cfg_;
  std::shared_ptr<Service> service_;
};

}  // namespace qb::card_reader::testing
