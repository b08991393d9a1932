#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "internal/config/provider.h"
#include "internal/config/value.h"

namespace qb::config {

// The configuration over one in-memory store and its TOML file. The root and
// every view made from it share the store and one mutex: writes hold it from
// the file rewrite to the change of the store, reads while they read. A
// change the file did not take is not made in memory either, so that what
// runs is what the next start reads.
class FileProvider : public WritableProvider {
 public:
  FileProvider(std::shared_ptr<Store> k, std::string prefix, std::string configPath,
               std::shared_ptr<std::mutex> mu);

  std::optional<Value> Get(std::string_view key) const override;
  bool GetBool(std::string_view key) const override;
  double GetFloat(std::string_view key) const override;
  std::int64_t GetInt(std::string_view key) const override;
  std::string GetString(std::string_view key) const override;
  std::shared_ptr<Provider> Sub(std::string_view section) const override;

  std::string ConfigFilePath() const override;
  [[nodiscard]] Status ResetToDefaults() override;
  [[nodiscard]] Status Set(std::string_view key, Value value) override;
  [[nodiscard]] Status SetMany(std::vector<std::pair<std::string, Value>> values) override;

 private:
  std::string fullKey(std::string_view key) const;
  // Under the mutex: writes `next` to the file and, once it is there, makes
  // it the store.
  [[nodiscard]] Status replaceStore(Store next);

  std::shared_ptr<Store> k_;
  std::string prefix_;
  std::string configPath_;
  std::shared_ptr<std::mutex> mu_;
};

// The root provider over the store and the file at the path.
std::shared_ptr<FileProvider> NewProvider(Store store, std::string configPath);

}  // namespace qb::config
