#pragma once

// A configuration that can only be read, for the tests of readers that
// write only to a writable one.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/config/provider.h"

namespace qb::config::testing {

class ReadOnlyConfig final : public Provider {
 public:
  explicit ReadOnlyConfig(std::shared_ptr<Provider> inner) : inner_(std::move(inner)) {}
  std::optional<Value> Get(std::string_view key) const override { return inner_->Get(key); }
  bool GetBool(std::string_view key) const override { return inner_->GetBool(key); }
  double GetFloat(std::string_view key) const override { return inner_->GetFloat(key); }
  std::int64_t GetInt(std::string_view key) const override { return inner_->GetInt(key); }
  std::string GetString(std::string_view key) const override { return inner_->GetString(key); }
  std::shared_ptr<Provider> Sub(std::string_view section) const override { return inner_->Sub(section); }

 private:
  std::shared_ptr<Provider> inner_;
};

}  // namespace qb::config::testing
