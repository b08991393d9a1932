#pragma once

// The scale service over the real configuration: a file in a private folder
// read by the real loader (and read back by a fresh load after each save),
// the built-in drivers on the real clock, and a pseudo-terminal scale whose
// path can be put in "scale.port".

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/clock/real_clock.h"
#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/config/testing/forwarding.h"
#include "internal/scale/config.h"
#include "internal/scale/module.h"
#include "internal/scale/registry.h"
#include "internal/scale/testing/pty_scale.h"
#include "internal/testsupport/testsupport.h"

namespace qb::scale::testing {

// The configuration, counting the writes that reach it.
class CountingConfig final : public config::testing::ForwardingWritableProvider {
 public:
  using ForwardingWritableProvider::ForwardingWritableProvider;

  Status Set(std::string_view key, config::Value value) override {
    ++writes_;
    return ForwardingWritableProvider::Set(key, std::move(value));
  }
  Status SetMany(std::vector<std::pair<std::string, config::Value>> values) override {
    ++writes_;
    return ForwardingWritableProvider::SetMany(std::move(values));
  }
  // Each write rewrites the file once.
  int Writes() const { return writes_; }

 private:
  std::atomic<int> writes_ = 0;
};

class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", dir_.path().string());
    env_.Set("QUARN_BRENK_CONFIG_FILE", ConfigPath());
    std::filesystem::create_directories(ConfigFolder());
    auto loaded = config::Load(logging::Discard());
    ASSERT_TRUE(loaded) << loaded.error().Message();
    cfg_ = std::make_shared<CountingConfig>(*loaded);
  }

  std::filesystem::path ConfigFolder() const { return dir_.path() / "cfg"; }
  std::string ConfigPath() const { return (ConfigFolder() / "quarn-brenk.toml").string(); }

  // Keys as another run (or the settings screen) left them.
  void SetKeys(std::vector<std::pair<std::string, config::Value>> values) {
    ASSERT_TRUE(cfg_->SetMany(std::move(values)));
  }
  // The scale's settings pointing at the pseudo-terminal.
  void UseThePty(bool enabled = true) {
    SetKeys({{"scale.protocol", std::string("nci_7800")},
             {"scale.enabled", enabled},
             {"scale.port", pty_.Path()}});
  }

  // What the next start would read from the file.
  Config Reloaded() const {
    auto loaded = config::Load(logging::Discard());
    EXPECT_TRUE(loaded) << loaded.error().Message();
    return loaded ? Load(**loaded) : Config{};
  }

  std::shared_ptr<Module> MakeModule(std::shared_ptr<Registry> registry = nullptr) {
    module_ = NewModule(cfg_, registry ? std::move(registry) : NewBuiltinRegistry(clock_), log_.Logger(), clock_);
    return module_;
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
  testsupport::CapturedLog log_;
  clock::RealClock clock_;
  PtyScale pty_;
  std::shared_ptr<CountingConfig> cfg_;
  std::shared_ptr<Module> module_;
};

}  // namespace qb::scale::testing
