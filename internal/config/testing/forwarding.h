#pragma once

// Configurations that pass every call to another one, for tests that watch,
// count or refuse some of the calls: derive and override those.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/provider.h"

namespace qb::config::testing {

template <typename Interface>
class ForwardingReads : public Interface {
 public:
  explicit ForwardingReads(std::shared_ptr<Interface> inner) : inner_(std::move(inner)) {}

  std::optional<Value> Get(std::string_view key) const override { return inner_->Get(key); }
  bool GetBool(std::string_view key) const override { return inner_->GetBool(key); }
  double GetFloat(std::string_view key) const override { return inner_->GetFloat(key); }
  std::int64_t GetInt(std::string_view key) const override { return inner_->GetInt(key); }
  std::string GetString(std::string_view key) const override { return inner_->GetString(key); }
  std::shared_ptr<Provider> Sub(std::string_view section) const override { return inner_->Sub(section); }

 protected:
  std::shared_ptr<Interface> inner_;
};

// Reads only: a configuration that cannot be written, over one that can.
using ForwardingProvider = ForwardingReads<Provider>;

class ForwardingWritableProvider : public ForwardingReads<WritableProvider> {
 public:
  using ForwardingReads::ForwardingReads;

  std::string ConfigFilePath() const override { return inner_->ConfigFilePath(); }
  Status ResetToDefaults() override { return inner_->ResetToDefaults(); }
  Status Set(std::string_view key, Value value) override { return inner_->Set(key, std::move(value)); }
  Status SetMany(std::vector<std::pair<std::string, Value>> values) override {
    return inner_->SetMany(std::move(values));
  }
};

}  // namespace qb::config::testing
