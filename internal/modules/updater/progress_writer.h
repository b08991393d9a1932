#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "internal/base/error.h"
#include "internal/clock/clock.h"

namespace qb::updater {

// Told how many bytes have arrived and how many are expected (-1 when the
// server gave no length).
using ProgressFunc = std::function<void(std::int64_t written, std::int64_t total)>;

// Passes downloaded bytes on to `dst` and reports the running count, at most
// once per debounce gap; the first write always reports.
class ProgressWriter {
 public:
  using Sink = std::function<Status(std::string_view bytes)>;
  static constexpr std::chrono::milliseconds kDebounceGap{500};

  ProgressWriter(Sink dst, std::int64_t total, ProgressFunc on_progress, clock::Clock& clock,
                 clock::Duration debounce_gap = kDebounceGap);

  // The sink's result; bytes it refused are not counted.
  [[nodiscard]] Status Write(std::string_view bytes);
  // The expected size, once the response has told it.
  void SetTotal(std::int64_t total) { total_ = total; }

  std::int64_t Written() const { return written_; }
  std::int64_t Total() const { return total_; }

 private:
  Sink dst_;
  std::int64_t total_;
  std::int64_t written_ = 0;
  ProgressFunc onProgress_;
  clock::Clock& clock_;
  std::optional<clock::SteadyTime> lastEmit_;
  clock::Duration debounceGap_;
};

}  // namespace qb::updater
