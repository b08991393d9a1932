#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "internal/logging/logger.h"

namespace qb::analytics {

// One event waiting for upload: its number in this run and its JSON text.
struct QueuedEvent {
  std::uint64_t seq;
  std::string data;
};

// The on-disk queue: one event's JSON text a line, oldest first, private to
// the user (0600). Failures are logged at warn level and never reach the
// caller: the events stay in memory, only their survival of a restart is
// lost. With an empty path every operation does nothing. Not synchronised;
// the sink serialises the calls.
class QueueFile {
 public:
  static constexpr std::size_t kMaxLineBytes = 1 << 20;

  QueueFile(std::string path, logging::Logger logger) : path_(std::move(path)), logger_(std::move(logger)) {}

  // Every line that holds JSON, trimmed, in file order. A missing or
  // unreadable file is an empty queue. Lines over kMaxLineBytes are skipped
  // (with a warning) and do not disturb the lines after them.
  std::vector<std::string> Load() const;
  // Adds one line: open, one write, close.
  void Append(std::string_view event) const;
  // Replaces the file with these events through "<path>.tmp"; true when the
  // file now holds exactly them.
  bool Rewrite(const std::deque<QueuedEvent>& events) const;

 private:
  bool MakeFolder() const;

  std::string path_;
  logging::Logger logger_;
};

}  // namespace qb::analytics
