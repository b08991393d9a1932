/*
 * Builds WAV files in memory and measures recorded samples for the audio tests. SineWAV appends
 * header fields and samples to one byte vector through Put and PutLE, so the order of the calls is
 * the file layout. On the way back, DiskFrames turns a raw recording into frames and
 * ZeroCrossingFrequency estimates the pitch from their left channel.
 */
#include "internal/platform/audio/testing/sound_files.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace qb::audio::testing {
namespace {

void Put(std::vector<std::byte>& out, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::byte*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

template <typename T>
void PutLE(std::vector<std::byte>& out, T value) {
  Put(out, &value, sizeof value);  // the test machines are little-endian
}

}  // namespace

std::vector<std::byte> SineWAV(int sampleRate, double frequency, double seconds, double amplitude) {
  const auto frames = static_cast<std::uint32_t>(seconds * sampleRate);
  std::vector<std::byte> wav;
  Put(wav, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file: 36 remaining header bytes plus 2 per
  // sample. For 0.2 s at 22,050 Hz that is 4410 frames, so 36 + 8820 = 8856.
  PutLE<std::uint32_t>(wav, 36 + frames * 2);
  Put(wav, "WAVEfmt ", 8);
  PutLE<std::uint32_t>(wav, 16);
  PutLE<std::uint16_t>(wav, 1);  // PCM
  PutLE<std::uint16_t>(wav, 1);  // mono
  PutLE<std::uint32_t>(wav, static_cast<std::uint32_t>(sampleRate));
  // Bytes per second: one mono frame is 2 bytes, the block size written next.
  PutLE<std::uint32_t>(wav, static_cast<std::uint32_t>(sampleRate) * 2);
  PutLE<std::uint16_t>(wav, 2);
  PutLE<std::uint16_t>(wav, 16);
  Put(wav, "data", 4);
  PutLE<std::uint32_t>(wav, frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double s = amplitude * std::sin(2 * std::numbers::pi * frequency * i / sampleRate);
    // Scaling by 32767 keeps an amplitude up to 1 within 16 bits; a larger one would not fit.
    PutLE<std::int16_t>(wav, static_cast<std::int16_t>(std::lround(s * 32767)));
  }
  return wav;
}

std::filesystem::path MP3Fixture() {
  return std::filesystem::path(QB_AUDIO_TESTDATA) / "tone.mp3";
}

std::vector<Frame> DiskFrames(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The division rounds down, so an incomplete frame at the end of the file is dropped.
  std::vector<Frame> frames(bytes.size() / sizeof(Frame));
  std::memcpy(frames.data(), bytes.data(), frames.size() * sizeof(Frame));
  return frames;
}

double ZeroCrossingFrequency(const std::vector<Frame>& frames, std::size_t from, std::size_t to, int sampleRate) {
  std::size_t first = 0, last = 0, rises = 0;
  for (std::size_t i = from + 1; i < to && i < frames.size(); ++i) {
    if (frames[i - 1][0] < 0 && frames[i][0] >= 0) {
      if (rises == 0) first = i;
      last = i;
      ++rises;
    }
  }
  // Fewer than two rises hold no full cycle, and the distance below would be zero.
  if (rises < 2) return 0;
  // The rises bound one cycle fewer than their number: 100 rises from frame 45 to frame 4410 at
  // 44,100 Hz give 99 * 44,100 / 4365, about 1000.2 Hz.
  return static_cast<double>(rises - 1) * sampleRate / static_cast<double>(last - first);
}

}  // namespace qb::audio::testing

// SDL keeps its error text in a thread-local buffer that only SDL_Quit frees;
// the output never calls SDL_Quit (a window may still use SDL), so the leak
// checker of the sanitizer build would report the main thread's buffer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so"; }
