#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::diagnostics {

// A file this process has just created for itself and nobody else can have
// prepared: the archive lands in a shared temporary folder, where another
// user could otherwise plant a file or a symbolic link under the name.
class ArchiveFile {
 public:
  // Creates `stem` + `extension` in `dir`, exclusively, never following a
  // symbolic link, with mode 0600. When that name exists, the next free one
  // of `stem`-2, `stem`-3, ... is taken instead; an existing file is never
  // opened. Failures read "open <path>: <cause>".
  [[nodiscard]] static Result<ArchiveFile> Create(const std::filesystem::path& dir, std::string_view stem,
                                    std::string_view extension);

  ArchiveFile(ArchiveFile&& other) noexcept;
  ArchiveFile& operator=(ArchiveFile&&) = delete;
  ArchiveFile(const ArchiveFile&) = delete;
  ~ArchiveFile();

  const std::string& Path() const { return path_; }

  // Writes all of `data`; "write <path>: <cause>" on failure.
  [[nodiscard]] Status Write(std::string_view data);
  // Closes the file (once); "close <path>: <cause>" on failure.
  [[nodiscard]] Status Close();

 private:
  ArchiveFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
};

}  // namespace qb::diagnostics
