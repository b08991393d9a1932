#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/config/value.h"

namespace qb::config {

// Read access to the configuration. Keys are dotted ("section.key"); a view
// made by Sub takes keys relative to its section.
class Provider {
 public:
  virtual ~Provider() = default;

  // The stored value, or nothing when the key is absent.
  virtual std::optional<Value> Get(std::string_view key) const = 0;
  // The value converted; absent or unconvertible values give false, 0 or "".
  virtual bool GetBool(std::string_view key) const = 0;
  virtual double GetFloat(std::string_view key) const = 0;
  virtual std::int64_t GetInt(std::string_view key) const = 0;
  virtual std::string GetString(std::string_view key) const = 0;
  // A view of the section over the same store; views nest.
  virtual std::shared_ptr<Provider> Sub(std::string_view section) const = 0;
};

// The configuration with writes that go to the file as well, as Load hands
// it out.
class WritableProvider : public Provider {
 public:
  // The path of the configuration file.
  virtual std::string ConfigFilePath() const = 0;
  // Restores every key to its default, keeping the device ID, and rewrites
  // the file; when the rewrite fails nothing changes.
  [[nodiscard]] virtual Status ResetToDefaults() = 0;
  // Stores the value and rewrites the file; when the rewrite fails the
  // earlier value stays, so that a change reported as not saved is not
  // written later with another.
  [[nodiscard]] virtual Status Set(std::string_view key, Value value) = 0;
  // Stores every value and rewrites the file once, under one lock, so that
  // readers see all of them or none. When the rewrite fails the earlier
  // values are put back: a group of keys that belong together (a device's
  // settings) is never left half changed.
  [[nodiscard]] virtual Status SetMany(std::vector<std::pair<std::string, Value>> values) = 0;
};

}  // namespace qb::config
