/*
 * Builds a zip archive in a libzip memory source and reads the finished bytes back from it. New
 * opens the archive on the buffer, Add registers entries whose data stays in contents_, and Finish
 * closes the archive, which is when libzip reads that data and fills the buffer. A null archive_
 * marks the archive as finished, while buffer_ is held until destruction.
 */
#include "internal/diagnostics/zip_archive.h"

#include <zip.h>

#include <cstdio>
#include <utility>

namespace qb::diagnostics {
namespace {

// The end-of-central-directory record alone: an archive with no entries,
// which libzip would not write at all.
constexpr std::string_view kEmptyArchive{"PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22};

Error ZipError(zip_error_t* error) { return Error(zip_error_strerror(error)); }

[[nodiscard]] Result<std::string> ReadAll(zip_source_t* source) {
  if (zip_source_open(source) < 0) return Fail(ZipError(zip_source_error(source)));
  std::string bytes;
  char chunk[16384];
  for (;;) {
    zip_int64_t n = zip_source_read(source, chunk, sizeof chunk);
    if (n < 0) {
      Error error = ZipError(zip_source_error(source));
      zip_source_close(source);
      return Fail(error);
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  zip_source_close(source);
  return bytes;
}

}  // namespace

Result<ZipArchive> ZipArchive::New() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) {
    Error failure = ZipError(&error);
    zip_error_fini(&error);
    return Fail(failure);
  }
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    Error failure = ZipError(&error);
    zip_error_fini(&error);
    zip_source_free(buffer);
    return Fail(failure);
  }
  zip_error_fini(&error);
  // The archive owns its source; keep the buffer alive past zip_close to read it.
  zip_source_keep(buffer);
  return ZipArchive(archive, buffer);
}

// Nulling the pointers leaves the moved-from object nothing to free. Moving the deque keeps its
// strings at their addresses, which the libzip sources point to.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      buffer_(std::exchange(other.buffer_, nullptr)),
      contents_(std::move(other.contents_)),
      entries_(other.entries_) {}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
  if (buffer_ != nullptr) zip_source_free(buffer_);
}

Status ZipArchive::Add(std::string_view name, std::string data) {
  if (archive_ == nullptr) return Fail("zip archive is finished");
  // libzip keeps a pointer to the data, not a copy. A deque does not relocate its elements on
  // emplace_back, so earlier entries stay valid.
  const std::string& kept = contents_.emplace_back(std::move(data));
  zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (source == nullptr) {
    contents_.pop_back();
    return Fail(zip_strerror(archive_));
  }
  const std::string entry_name(name);
  zip_int64_t index = zip_file_add(archive_, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    Error error(zip_strerror(archive_));
    // Only a successful zip_file_add takes over the source. It is freed before the string it
    // points to.
    zip_source_free(source);
    contents_.pop_back();
    return Fail(error);
  }
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0) {
    Error error(zip_strerror(archive_));
    // The entry is withdrawn but its string stays in contents_. entries_ is not raised, so an
    // archive whose only entry failed here still finishes as an empty one.
    zip_delete(archive_, static_cast<zip_uint64_t>(index));
    return Fail(error);
  }
  ++entries_;
  return Ok();
}

Result<std::string> ZipArchive::Finish() {
  if (archive_ == nullptr) return Fail("zip archive is finished");
  zip_t* archive = std::exchange(archive_, nullptr);
  if (entries_ == 0) {
    zip_discard(archive);
    return std::string(kEmptyArchive);
  }
  if (zip_close(archive) < 0) {
    Error error(zip_strerror(archive));
    zip_discard(archive);
    return Fail(error);
  }
  // zip_close has freed the archive and its hold on the source; the extra reference taken in New
  // keeps the bytes readable.
  return ReadAll(buffer_);
}

void WriteLines(std::string& entry, std::span<const std::string> lines) {
  for (const std::string& line : lines) {
    entry += line;
    entry += '\n';
  }
}

}  // namespace qb::diagnostics
