#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "internal/modules/incoming_orders/alerts/alert_level.h"
#include "internal/platform/audio/output.h"

// The synthesised chimes: a rising three-note figure that gets faster, louder
// and more repeated as the level rises, a two-tone figure when urgent, and a
// soft one outside business hours.
namespace qb::incoming_orders {

inline constexpr int kSampleRate = 44100;

struct tone {
  double freq = 0;  // Hz; 0 or below is a rest
  std::chrono::milliseconds dur{0};
};

struct alertPattern {
  std::vector<tone> tones;
  int repeats = 0;  // plays after the first
  double gain = 0;  // amplitude, 0 to 1
};

// The pattern of a level; any other level gets AlertNew's.
const alertPattern& alertPatternFor(AlertLevel level);
const alertPattern& quietPattern();

// The samples of one playing pattern: each tone a sine whose phase starts at
// 0, faded in and out over 6 ms, the same on both channels. Stream writes
// into the given buffer and allocates nothing.
class patternStreamer final : public audio::SampleSource {
 public:
  // `notes` already holds every repeat.
  patternStreamer(std::vector<tone> notes, double gain) : notes_(std::move(notes)), gain_(gain) {}

  std::pair<std::size_t, bool> Stream(std::span<audio::Frame> buffer) override;
  Status Err() const override { return Ok(); }

 private:
  std::vector<tone> notes_;
  double gain_;
  std::size_t note_ = 0;  // the tone being played
  long pos_ = 0;          // its sample
};

// The tones played `repeats` + 1 times.
std::vector<tone> repeated(const std::vector<tone>& tones, int repeats);

}  // namespace qb::incoming_orders
