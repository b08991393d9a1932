#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "internal/base/error.h"

namespace qb::print {

// A new private file (mode 0600, close-on-exec) in the temporary directory
// (TMPDIR, else /tmp), named prefix + random + suffix. It is removed when
// the object goes, whatever happened to it.
class TempFile {
 public:
  [[nodiscard]] static Result<TempFile> Create(std::string_view prefix, std::string_view suffix);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& Path() const { return path_; }
  [[nodiscard]] Status Write(std::span<const std::uint8_t> data);
  [[nodiscard]] Status Close();

 private:
  TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

}  // namespace qb::print
