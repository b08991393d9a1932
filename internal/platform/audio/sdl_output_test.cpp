/*
 * Runs the SDL output against SDL's "dummy" and "disk" drivers, so no sound card is needed. The
 * fixture selects the driver through the environment before a test opens its output, and a test
 * may override it until then. Clips come from decoded files or from a generated sine, and the last
 * test reads the disk driver's file back to measure what was really mixed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>

#include "internal/platform/audio/output.h"
#include "internal/platform/audio/testing/sound_files.h"
#include "internal/testsupport/testsupport.h"

namespace qb::audio {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr int kRate = 44100;

// A sine for a fixed number of frames.
class Sine final : public SampleSource {
 public:
  Sine(double frequency, std::size_t frames) : frequency_(frequency), left_(frames) {}
  std::pair<std::size_t, bool> Stream(std::span<Frame> buffer) override {
    std::size_t n = 0;
    for (; n < buffer.size() && left_ > 0; ++n, --left_, ++pos_) {
      const auto s = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency_ * pos_ / kRate));
      buffer[n] = {s, s};
    }
    // The end is reported only by a call that writes nothing. With the 4096-frame buffer Render
    // uses, 4410 frames arrive as 4096, then 314, then 0 with false.
    return {n, n > 0};
  }
  Status Err() const override { return Ok(); }

 private:
  double frequency_;
  std::size_t left_;
  // Carries the phase across calls, so the wave has no jump where one buffer ends and the next
  // begins.
  std::size_t pos_ = 0;
};

std::vector<std::byte> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
  return {data, data + bytes.size()};
}

class SDLOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("SDL_AUDIODRIVER", "dummy"); }
  testsupport::ScopedEnv env_;
  testsupport::TempDir dir_;
};

TEST_F(SDLOutputTest, WAVAndMP3FilesDecodeAndPlayAndOtherDataFails) {
  std::unique_ptr<Output> out = NewSDLOutput();
  ASSERT_TRUE(out->Open(kRate, 4410));
  // The WAV is at 22,050 Hz and mono while the device runs at 44,100 Hz in stereo, so decoding has
  // to convert as well.
  for (const auto& file : {testing::SineWAV(22050, 440, 0.2, 0.5), ReadFile(testing::MP3Fixture())}) {
    Result<std::unique_ptr<Clip>> clip = out->Decode(file);
    ASSERT_TRUE(clip) << clip.error().Message();
    EXPECT_TRUE(out->Play(std::move(*clip), 1, 0.5));
  }
  const std::string text = "not a sound";
  EXPECT_FALSE(out->Decode(std::as_bytes(std::span(text))));
  out->Close();
}

TEST_F(SDLOutputTest, AClosedOutputRefusesAndOpensAgain) {
  std::unique_ptr<Output> out = NewSDLOutput();
  ASSERT_TRUE(out->Open(kRate, 4410));
  out->Close();
  // The second call finds the output closed and must do nothing.
  out->Close();
  Sine sine(440, 100);
  Result<std::unique_ptr<Clip>> refused = out->Render(sine);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), HasSubstr("closed"));
  ASSERT_TRUE(out->Open(kRate, 4410));
  // A fresh source is needed: Render reads its source to the end before it finds the output
  // closed, so the refused call has used up the first sine.
  Sine again(440, 100);
  Result<std::unique_ptr<Clip>> clip = out->Render(again);
  ASSERT_TRUE(clip);
  EXPECT_TRUE(out->Play(std::move(*clip), 0, 1));
}

TEST_F(SDLOutputTest, NoDeviceFailsToOpen) {
  env_.Set("SDL_AUDIODRIVER", "no-such-driver");
  std::unique_ptr<Output> out = NewSDLOutput();
  EXPECT_FALSE(out->Open(kRate, 4410));
}

TEST_F(SDLOutputTest, TheDiskDriverRecordsWhatWasPlayedAtItsGain) {
  const std::filesystem::path file = dir_.path() / "out.raw";
  env_.Set("SDL_AUDIODRIVER", "disk");
  env_.Set("SDL_DISKAUDIOFILE", file.string());
  std::unique_ptr<Output> out = NewSDLOutput();
  ASSERT_TRUE(out->Open(kRate, 4410));
  Sine sine(1000, kRate / 10);
  Result<std::unique_ptr<Clip>> clip = out->Render(sine);
  ASSERT_TRUE(clip);
  ASSERT_TRUE(out->Play(std::move(*clip), 0, 0.5));
  // The clip lasts 0.1 s. Close halts whatever still plays, so the wait leaves time for the whole
  // clip to reach the file.
  std::this_thread::sleep_for(400ms);
  out->Close();

  const std::vector<Frame> frames = testing::DiskFrames(file);
  float peak = 0;
  for (const Frame& f : frames) peak = std::max(peak, std::abs(f[0]));
  // The gain of 0.5 becomes mixer volume 64 of 128, so a sine peaking at 0.5 is recorded with a
  // peak of 0.25.
  EXPECT_NEAR(peak, 0.25, 0.01) << "0.5 at half the volume";
  EXPECT_NEAR(testing::ZeroCrossingFrequency(frames, 0, frames.size(), kRate), 1000, 5);
}

}  // namespace
}  // namespace qb::audio
