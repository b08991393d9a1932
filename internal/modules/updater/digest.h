#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::updater {

// An incremental SHA-256 over OpenSSL.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything given so far as 64 lower-case hexadecimal
  // characters; the hasher is spent afterwards.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The file's SHA-256 in lower-case hexadecimal, or the error met opening or
// reading it.
[[nodiscard]] Result<std::string> hashFile(const std::string& path);

}  // namespace qb::updater
