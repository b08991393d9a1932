/*
 * Passes each chunk to the sink first, then counts it and, when the debounce gap allows, calls the
 * progress callback within the same Write.
 */
#include "internal/modules/updater/progress_writer.h"

#include <utility>

namespace qb::updater {

ProgressWriter::ProgressWriter(Sink dst, std::int64_t total, ProgressFunc on_progress, clock::Clock& clock,
                               clock::Duration debounce_gap)
    : dst_(std::move(dst)),
      total_(total),
      onProgress_(std::move(on_progress)),
      clock_(clock),
      debounceGap_(debounce_gap) {}

Status ProgressWriter::Write(std::string_view bytes) {
  if (auto s = dst_(bytes); !s) return s;
  written_ += static_cast<std::int64_t>(bytes.size());
  if (!onProgress_) return Ok();
  clock::SteadyTime now = clock_.SteadyNow();
  // With a 500 ms gap, writes at 0, 300 and 600 ms report at 0 and 600.
  if (!lastEmit_ || now - *lastEmit_ >= debounceGap_) {
    lastEmit_ = now;
    onProgress_(written_, total_);
  }
  return Ok();
}

}  // namespace qb::updater
