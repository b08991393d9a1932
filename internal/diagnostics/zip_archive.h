#pragma once

#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"

struct zip;
struct zip_source;

namespace qb::diagnostics {

// A zip archive built in memory, its entries Deflate-compressed in the order
// they were added. Building in memory lets the caller write the bytes to a
// file descriptor it created itself.
class ZipArchive {
 public:
  [[nodiscard]] static Result<ZipArchive> New();

  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&&) = delete;
  ZipArchive(const ZipArchive&) = delete;
  ~ZipArchive();

  // Adds an entry; on failure the archive is left without it.
  [[nodiscard]] Status Add(std::string_view name, std::string data);

  // Writes the central directory and hands back the archive's bytes. The
  // archive takes no entries afterwards.
  [[nodiscard]] Result<std::string> Finish();

 private:
  ZipArchive(struct zip* archive, struct zip_source* buffer) : archive_(archive), buffer_(buffer) {}

  struct zip* archive_ = nullptr;
  struct zip_source* buffer_ = nullptr;  // where the archive's bytes go
  std::deque<std::string> contents_;      // entry data, read only when the archive is finished
  int entries_ = 0;
};

// Appends each line followed by a line feed.
void WriteLines(std::string& entry, std::span<const std::string> lines);

}  // namespace qb::diagnostics
