/*
 * Holds the note sequences of the alerts and turns them into audio samples. A pattern is a list of
 * tones, with frequency 0 for a rest; repeated() lays copies end to end, and patternStreamer
 * renders its notes as sine waves, buffer by buffer. The streamer keeps its note and position
 * between calls, so a tone can begin in one buffer and end in the next.
 */
#include "internal/modules/incoming_orders/alerts/alert_pattern.h"

#include <cmath>
#include <numbers>

namespace qb::incoming_orders {
namespace {

using std::chrono::milliseconds;

constexpr double kA5 = 880;
constexpr double kCSharp6 = 1108.73;
constexpr double kE6 = 1318.51;
constexpr double kB5 = 987.77;
constexpr double kRest = 0;

const std::vector<alertPattern>& patterns() {
  // Indexed by AlertLevel, so the order must follow the enum. One pass shortens from 820 ms to 700
  // and then 320 ms; the closing rests keep joined copies apart.
  static const std::vector<alertPattern> all = {
      {{{kA5, milliseconds(150)}, {kRest, milliseconds(70)}, {kCSharp6, milliseconds(150)}, {kRest, milliseconds(70)},
        {kE6, milliseconds(200)}, {kRest, milliseconds(180)}},
       1, 0.55},
      {{{kA5, milliseconds(130)}, {kRest, milliseconds(60)}, {kCSharp6, milliseconds(130)}, {kRest, milliseconds(60)},
        {kE6, milliseconds(170)}, {kRest, milliseconds(150)}},
       3, 0.78},
      {{{kE6, milliseconds(110)}, {kRest, milliseconds(50)}, {kB5, milliseconds(110)}, {kRest, milliseconds(50)}},
       7, 1.0},
  };
  return all;
}

// Samples a duration lasts at the output's rate, truncated.
long samplesOf(milliseconds dur) { return static_cast<long>(std::chrono::duration<double>(dur).count() * kSampleRate); }

}  // namespace

const alertPattern& alertPatternFor(AlertLevel level) {
  const auto& all = patterns();
  // Guards the index below against values cast from outside the enum.
  if (level < AlertNew || level > AlertUrgent) return all[AlertNew];
  return all[level];
}

const alertPattern& quietPattern() {
  static const alertPattern quiet{
      {{kA5, milliseconds(120)}, {kRest, milliseconds(60)}, {kCSharp6, milliseconds(140)}}, 0, 0.22};
  return quiet;
}

// Counts the extra plays: 0 gives one pass and 3 gives four.
std::vector<tone> repeated(const std::vector<tone>& tones, int repeats) {
  std::vector<tone> notes;
  for (int i = 0; i <= repeats; ++i) notes.insert(notes.end(), tones.begin(), tones.end());
  return notes;
}

std::pair<std::size_t, bool> patternStreamer::Stream(std::span<audio::Frame> buffer) {
  if (note_ >= notes_.size()) return {0, false};
  const long fade = static_cast<long>(0.006 * kSampleRate);
  std::size_t written = 0;
  while (written < buffer.size() && note_ < notes_.size()) {
    const tone& t = notes_[note_];
    const long n = samplesOf(t.dur);
    // A note too short for one sample is skipped, or it would still put out one.
    if (n <= 0) {
      ++note_;
      pos_ = 0;
      continue;
    }
    float sample = 0;
    if (t.freq > 0) {
      double e = 1;
      // Ramps the first and last 6 ms, since an abrupt start or stop of the wave would click.
      if (pos_ < fade) {
        e = static_cast<double>(pos_) / fade;
      } else if (pos_ > n - fade) {
        e = static_cast<double>(n - pos_) / fade;
      }
      if (e < 0) e = 0;
      sample = static_cast<float>(gain_ * e * std::sin(2 * std::numbers::pi * t.freq * pos_ / kSampleRate));
    }
    buffer[written++] = {sample, sample};
    if (++pos_ >= n) {
      ++note_;
      pos_ = 0;
    }
  }
  return {written, written > 0};
}

}  // namespace qb::incoming_orders
