#pragma once

// Sound files for the audio tests: WAVs written on the spot, the MP3 fixture,
// and the samples SDL's "disk" driver wrote.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/platform/audio/output.h"

namespace qb::audio::testing {

// A mono 16-bit PCM WAV of a sine at `frequency` Hz.
std::vector<std::byte> SineWAV(int sampleRate, double frequency, double seconds, double amplitude);

// testdata/tone.mp3: 0.3 s of a 660 Hz sine at 22,050 Hz, mono (made with
// `lame -r -s 22.05 -m m --bitwidth 16` from raw samples).
std::filesystem::path MP3Fixture();

// The frames SDL's "disk" driver wrote to its file (float stereo, as the
// output opens the device).
std::vector<Frame> DiskFrames(const std::filesystem::path& file);

// The frequency of a sine over the frames, from its rising zero crossings.
double ZeroCrossingFrequency(const std::vector<Frame>& frames, std::size_t from, std::size_t to, int sampleRate);

}  // namespace qb::audio::testing
