#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include "internal/base/error.h"

// The sound card as the program's alerts use it: open at a sample rate,
// decode WAV and MP3 files into clips, render synthesised sources into clips,
// and play clips mixed with whatever already plays.
namespace qb::audio {

// One stereo frame: left and right samples from -1 to 1.
using Frame = std::array<float, 2>;

// A finite source of samples at the output's rate.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Fills the front of `buffer`; returns the frames written and whether any
  // were (false once the source has ended).
  virtual std::pair<std::size_t, bool> Stream(std::span<Frame> buffer) = 0;
  [[nodiscard]] virtual Status Err() const = 0;
};

// Sound ready to play on the output it came from.
class Clip {
 public:
  virtual ~Clip() = default;
};

// Safe to use from several threads.
class Output {
 public:
  virtual ~Output() = default;

  // Opens the device at `sampleRate` with a buffer of `bufferFrames`.
  [[nodiscard]] virtual Status Open(int sampleRate, int bufferFrames) = 0;
  // Stops everything playing and closes the device; nothing when closed.
  virtual void Close() = 0;

  // Decodes a whole WAV or MP3 file, told apart by its data, resampled to
  // the device's rate.
  [[nodiscard]] virtual Result<std::unique_ptr<Clip>> Decode(std::span<const std::byte> file) = 0;
  // Reads the source to its end.
  [[nodiscard]] virtual Result<std::unique_ptr<Clip>> Render(SampleSource& source) = 0;
  // Starts the clip, played `loops` more times after the first, its
  // amplitude scaled by `gain` (0 to 1). The output frees it once it ended.
  [[nodiscard]] virtual Status Play(std::unique_ptr<Clip> clip, int loops, double gain) = 0;
};

// SDL's audio with SDL_mixer. Opening starts only SDL's audio subsystem and
// closing ends only it, so a window using SDL in the same process is left
// alone. SDL_AUDIODRIVER chooses the driver ("dummy" and "disk" in tests).
std::unique_ptr<Output> NewSDLOutput();

}  // namespace qb::audio
