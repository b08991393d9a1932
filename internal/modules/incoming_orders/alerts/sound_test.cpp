/*
 * Checks alert sounds at three depths: the tone samples and settings by themselves, the player
 * against a recording output, and the player through SDL. SoundPlayerTest runs each job inline and
 * looks at what RecordingOutput was asked to play, so it needs no waiting. SDLSoundTest uses the
 * real output and task, lets them run for a set time and then measures the samples the disk driver
 * wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

#include "internal/modules/incoming_orders/alerts/alert_pattern.h"
#include "internal/modules/incoming_orders/alerts/sound_player.h"
#include "internal/modules/incoming_orders/alerts/sound_settings.h"
#include "internal/modules/incoming_orders/testing/config.h"
#include "internal/platform/audio/testing/sound_files.h"
#include "internal/testsupport/testsupport.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drains the source through a buffer of the given size. The n frames are added before `more` is
// looked at, so frames that come with the final call are kept.
std::vector<audio::Frame> StreamAll(audio::SampleSource& source, std::size_t bufferFrames) {
  std::vector<audio::Frame> all, buffer(bufferFrames);
  for (;;) {
    const auto [n, more] = source.Stream(buffer);
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    if (!more) return all;
  }
}

// Looks at the first channel only; an empty list gives 0.
float Peak(const std::vector<audio::Frame>& frames) {
  float peak = 0;
  for (const audio::Frame& f : frames) peak = std::max(peak, std::abs(f[0]));
  return peak;
}

TEST(PatternTest, EachPatternLastsAsLongAsItsTonesAndRepeats) {
  // The seconds include every repeat and rest: 1.64 s is 72324 frames at 44100 Hz. The last case
  // casts 7 to a level and expects the length and gain of the new-order pattern.
  const struct {
    const alertPattern& pattern;
    double seconds;
  } cases[] = {{alertPatternFor(AlertNew), 1.64},
               {alertPatternFor(AlertWaiting), 2.8},
               {alertPatternFor(AlertUrgent), 2.56},
               {quietPattern(), 0.32},
               {alertPatternFor(static_cast<AlertLevel>(7)), 1.64}};
  for (const auto& c : cases) {
    patternStreamer streamer(repeated(c.pattern.tones, c.pattern.repeats), c.pattern.gain);
    const std::vector<audio::Frame> frames = StreamAll(streamer, 4410);
    // The product of seconds and rate may fall just beside a whole number in floating point, so it
    // is rounded, not cut.
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(std::lround(c.seconds * kSampleRate))) << c.seconds;
    EXPECT_NEAR(Peak(frames), c.pattern.gain, 0.01) << c.seconds;
    // A source that has ended must go on saying so, even when handed an empty buffer.
    EXPECT_EQ(streamer.Stream(std::span<audio::Frame>()), std::make_pair(std::size_t{0}, false));
  }
}

TEST(PatternTest, EveryToneStartsAtPhaseZeroAndFadesOverSixMilliseconds) {
  // A 10 ms tone, a 1 ms rest, another 10 ms tone.
  const std::vector<tone> tones = {{1000, 10ms}, {0, 1ms}, {500, 10ms}, {700, 0ms}};
  patternStreamer streamer(tones, 0.8);
  const std::vector<audio::Frame> frames = StreamAll(streamer, 7);  // odd buffers cross every tone edge
  // At 44100 Hz, 10 ms are 441 frames and 1 ms is 44.1, cut to 44. The last tone lasts 0 ms and
  // adds none.
  ASSERT_EQ(frames.size(), 441u + 44u + 441u);
  // Works out a sample from its position within its own tone, which is what makes each tone start
  // at phase zero. The fade is 6 ms, 264.6 frames cut to 264. In a tone of 441 frames the two
  // fades overlap and the fade-in wins: position 200 gives 200 / 264, position 300 gives (441 -
  // 300) / 264, and full level is never reached.
  const auto expected = [](double freq, long pos, long n) {
    const double fade = 264;
    double e = pos < fade ? pos / fade : pos > n - fade ? (n - pos) / fade : 1;
    return static_cast<float>(0.8 * e * std::sin(2 * std::numbers::pi * freq * pos / kSampleRate));
  };
  for (long pos : {0L, 1L, 100L, 200L, 300L, 440L}) {
    EXPECT_FLOAT_EQ(frames[pos][0], expected(1000, pos, 441)) << pos;
    // The second tone starts at frame 485, after the 441 of the first and the 44 of the rest.
    EXPECT_FLOAT_EQ(frames[485 + pos][0], expected(500, pos, 441)) << pos;
    EXPECT_EQ(frames[pos][0], frames[pos][1]) << "both channels";
  }
  for (long pos = 441; pos < 485; ++pos) EXPECT_EQ(frames[pos][0], 0.0f) << "the rest";
}

TEST(SoundSettingsTest, ChannelsTakeTheirOwnFileElseTheCommonOne) {
  const SoundSettings s = SoundSettings::FromConfig(*testing::Section({{"sound_file_path", "/all.wav"},
                                                             {"sound_chat", "/chat.mp3"},
                                                             {"sound_custom_channel", "/custom.wav"}}));
  EXPECT_EQ(s.customSoundPath("chat"), "/chat.mp3");
  EXPECT_EQ(s.customSoundPath("assisted"), "/custom.wav");
  EXPECT_EQ(s.customSoundPath("custom"), "/custom.wav");
  EXPECT_EQ(s.customSoundPath("marketplace"), "/all.wav") << "its own key is empty";
  EXPECT_EQ(s.customSoundPath("sms"), "/all.wav");
  EXPECT_EQ(s.customSoundPath(""), "/all.wav");
  // With no file configured at all the path is empty, which makes the player use its tones.
  EXPECT_EQ(SoundSettings::FromConfig(*testing::Section({})).customSoundPath("chat"), "");

  const struct {
    double configured;
    double volume;
  } volumes[] = {{0, 0.9}, {-1, 0.9}, {1.5, 1}, {0.5, 0.5}, {1, 1}};
  for (const auto& v : volumes) {
    EXPECT_EQ(SoundSettings::FromConfig(*testing::Section({{"sound_volume", v.configured}})).Volume, v.volume)
        << v.configured;
  }
}

// Runs each job as it is handed over, so the tests see the outcome at once.
class InlineTask final : public clock::TaskRunner {
 public:
  Status Submit(clock::Task task) override {
    task();
    return Ok();
  }
};

// Records what the player asked of the sound card.
class RecordingOutput final : public audio::Output {
 public:
  struct Played {
    std::string what;  // the decoded file's text, or "tones"
    int loops;
    double gain;
    float peak;  // of rendered tones
  };
  struct FakeClip final : audio::Clip {
    std::string what;
    float peak = 0;
  };

  Status Open(int rate, int frames) override {
    // Counted before the device is looked at, so failed openings count too.
    ++opens;
    if (!deviceWorks) return Fail("no audio driver");
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(frames, 4410);
    return Ok();
  }
  void Close() override { ++closes; }
  // Keeps the file's bytes as the clip's text, so a test can tell by content which file was
  // played. Content starting with "junk" stands for a file that cannot be decoded.
  Result<std::unique_ptr<audio::Clip>> Decode(std::span<const std::byte> file) override {
    auto clip = std::make_unique<FakeClip>();
    clip->what.assign(reinterpret_cast<const char*>(file.data()), file.size());
    if (clip->what.starts_with("junk")) return Fail("not a sound");
    return clip;
  }
  Result<std::unique_ptr<audio::Clip>> Render(audio::SampleSource& source) override {
    auto clip = std::make_unique<FakeClip>();
    clip->what = "tones";
    // Draining the source here gives the peak with pattern gain and volume already applied, as
    // playPattern puts both into the streamer.
    clip->peak = Peak(StreamAll(source, 4410));
    return clip;
  }
  Status Play(std::unique_ptr<audio::Clip> clip, int loops, double gain) override {
    // The cast holds because Decode and Render hand out nothing but FakeClip.
    auto& fake = static_cast<FakeClip&>(*clip);
    played.push_back({fake.what, loops, gain, fake.peak});
    return Ok();
  }

  bool deviceWorks = true;
  int opens = 0;
  int closes = 0;
  std::vector<Played> played;
};

class SoundPlayerTest : public ::testing::Test {
 protected:
  // Builds a new player with a fresh output on each call and drops the previous one, so the
  // recordings start empty. The player owns the output; out_ only points into it and is good until
  // the next call. The captured log is shared by all players of a test.
  soundPlayer& Player(config::Store values) {
    auto output = std::make_unique<RecordingOutput>();
    out_ = output.get();
    player_ = std::make_unique<soundPlayer>(testing::Section(std::move(values)), log_.Logger(), std::move(output),
                                            std::make_unique<InlineTask>());
    return *player_;
  }
  std::string File(std::string_view name, std::string_view content) {
    testsupport::WriteFile(dir_.path() / name, content);
    return dir_.File(name);
  }

  testsupport::TempDir dir_;
  testsupport::CapturedLog log_;
  RecordingOutput* out_ = nullptr;
  // Declared last so that the player goes before the log and the folder it uses.
  std::unique_ptr<soundPlayer> player_;
};

TEST_F(SoundPlayerTest, ACustomFilePlaysAsOftenAsItsLevelsPatternAndQuietlyOutOfHours) {
  soundPlayer& player = Player({{"sound_chat", File("ALERT.MP3", "chat sound")}, {"sound_volume", 0.8}});
  player.playAlert("chat", AlertNew);
  player.playAlert("chat", AlertWaiting);
  player.playAlert("chat", AlertUrgent);
  player.playQuietAlert("chat");
  ASSERT_EQ(out_->played.size(), 4u);
  // The loops are the repeats of each level's pattern, played after the first time: an urgent
  // alert is heard eight times, a quiet one once.
  const int loops[] = {1, 3, 7, 0};
  const double gains[] = {0.8, 0.8, 0.8, 0.8 * 0.35};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out_->played[i].what, "chat sound") << i;
    EXPECT_EQ(out_->played[i].loops, loops[i]) << i;
    EXPECT_DOUBLE_EQ(out_->played[i].gain, gains[i]) << i;
  }
  EXPECT_EQ(out_->opens, 1) << "opened once, on first use";
  EXPECT_TRUE(player.Available());
  EXPECT_TRUE(log_.Has("audio speaker initialised"));
}

TEST_F(SoundPlayerTest, AFileThatCannotPlayFallsBackToTheTones) {
  const std::string ogg = File("alert.ogg", "ogg sound");
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {ogg, "unsupported audio format: .ogg"},
      {File("alert", "no extension"), "unsupported audio format: "},
      {dir_.File("missing.wav"), "open sound file: open "},
      {File("bad.wav", "junk"), "decode audio: not a sound"},
  };
  for (const auto& c : cases) {
    soundPlayer& player = Player({{"sound_file_path", c.path}});
    // An empty channel has no key of its own and so takes the common file.
    player.playAlert("", AlertUrgent);
    ASSERT_EQ(out_->played.size(), 1u) << c.path;
    EXPECT_EQ(out_->played[0].what, "tones");
    EXPECT_EQ(out_->played[0].loops, 0) << "the repeats are in the tones";
    const std::vector<std::string> warnings = log_.WithMessage("custom sound playback failed, falling back to tones");
    ASSERT_FALSE(warnings.empty());
    // The log still holds the warnings of the earlier cases, so only the last one belongs to this
    // file.
    EXPECT_THAT(warnings.back(), HasSubstr(c.error)) << c.path;
    EXPECT_THAT(warnings.back(), HasSubstr("\"path\":\"" + c.path + "\""));

    player.playQuietAlert("");
    ASSERT_EQ(out_->played.size(), 2u);
    EXPECT_EQ(out_->played[1].what, "tones");
    // The quiet pattern's gain of 0.22 times the default volume of 0.9 gives 0.198; the factor for
    // quiet custom files plays no part.
    EXPECT_NEAR(out_->played[1].peak, 0.22 * 0.9, 0.005);
  }
  // One warning for each of the four loud alerts; quiet ones that logged as well would make it
  // eight.
  EXPECT_EQ(log_.WithMessage("custom sound playback failed, falling back to tones").size(), 4u)
      << "quiet alerts fall back silently";
}

TEST_F(SoundPlayerTest, TheTonesPlayAtThePatternsGainTimesTheVolume) {
  // A volume of 1.5 counts as 1 and a volume of 0 as the default 0.9, so a new-order alert at 0
  // still peaks at 0.55 × 0.9 = 0.495.
  const struct {
    double volume;
    AlertLevel level;
    double peak;
  } cases[] = {{0.5, AlertUrgent, 0.5}, {1.5, AlertUrgent, 1.0}, {0, AlertNew, 0.55 * 0.9}, {1, AlertWaiting, 0.78}};
  for (const auto& c : cases) {
    soundPlayer& player = Player({{"sound_volume", c.volume}});
    player.playAlert("marketplace", c.level);
    ASSERT_EQ(out_->played.size(), 1u);
    EXPECT_NEAR(out_->played[0].peak, c.peak, 0.005) << c.volume;
  }
}

TEST_F(SoundPlayerTest, WithoutADeviceAlertsWarnAndTheNextOneTriesAgain) {
  soundPlayer& player = Player({});
  // Early enough although the player exists already, since the output is not opened before the
  // first alert.
  out_->deviceWorks = false;
  player.playAlert("chat", AlertNew);
  player.playQuietAlert("chat");
  EXPECT_FALSE(player.Available());
  EXPECT_TRUE(out_->played.empty());
  const std::vector<std::string> loud = log_.WithMessage("alert not played: audio device unavailable");
  ASSERT_EQ(loud.size(), 1u);
  EXPECT_THAT(loud[0], HasSubstr("audio device unavailable: no audio driver"));
  EXPECT_TRUE(log_.Has("quiet alert not played: audio device unavailable"));

  out_->deviceWorks = true;
  player.playAlert("chat", AlertNew);
  // Two failed openings and the one that worked.
  EXPECT_EQ(out_->opens, 3);
  EXPECT_EQ(out_->played.size(), 1u);

  player.close();
  // The second call finds the output closed and must not close it again.
  player.close();
  EXPECT_EQ(out_->closes, 1);
  EXPECT_FALSE(player.Available());
  player.playAlert("chat", AlertNew);
  EXPECT_EQ(out_->opens, 4) << "opened again after close";
  EXPECT_TRUE(player.Available());
}

// Through SDL: the "disk" driver writes what the card would have played.
class SDLSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before a player opens its output, as SDL picks its driver when audio starts.
    env_.Set("SDL_AUDIODRIVER", "disk");
    env_.Set("SDL_DISKAUDIOFILE", dir_.File("card.raw"));
  }
  // Plays, lets the card run, and returns what it wrote from the first sound on.
  template <typename F>
  std::vector<audio::Frame> Recorded(config::Store values, std::chrono::milliseconds run, F play) {
    {
      // The inner block ends the player, and with it its task, before the file is read.
      soundPlayer player(testing::Section(std::move(values)), logging::Discard());
      play(player);
      // Playing goes on after the alert call has returned, so `run` must be longer than the sound:
      // the quiet chime of 0.32 s gets 700 ms.
      std::this_thread::sleep_for(run);
      player.close();
    }
    std::vector<audio::Frame> frames = audio::testing::DiskFrames(dir_.path() / "card.raw");
    // Cuts the silence the card wrote before the sound. Nothing but silence gives an empty list.
    const auto first = std::find_if(frames.begin(), frames.end(), [](const audio::Frame& f) { return f[0] != 0; });
    return {first, frames.end()};
  }

  testsupport::ScopedEnv env_;
  testsupport::TempDir dir_;
};

TEST_F(SDLSoundTest, TheQuietChimeReachesTheCardAsItsTwoTonesInOrder) {
  const std::vector<audio::Frame> frames =
      Recorded({}, 700ms, [](soundPlayer& player) { player.playQuietAlert("chat"); });
  // 120 ms at 880 Hz, 60 ms of rest, 140 ms at 1108.73 Hz.
  ASSERT_GE(frames.size(), 14112u);
  // The first 120 ms are frames 0 to 5292. The second tone starts after 180 ms, at 7938, and ends
  // at 14112; measuring each range by itself proves the order.
  EXPECT_NEAR(audio::testing::ZeroCrossingFrequency(frames, 0, 5292, kSampleRate), 880, 5);
  EXPECT_NEAR(audio::testing::ZeroCrossingFrequency(frames, 7938, 14112, kSampleRate), 1108.73, 5);
  EXPECT_NEAR(Peak(frames), 0.22 * 0.9, 0.005);
}

TEST_F(SDLSoundTest, ACustomWAVIsResampledToTheCardsRateAndScaledByTheVolume) {
  const std::string wav = dir_.File("alert.wav");
  // The sine is stored at 22050 Hz, half the card's rate, so without resampling its 441 Hz would
  // come out as 882 Hz.
  const std::vector<std::byte> data = audio::testing::SineWAV(22050, 441, 0.2, 0.8);
  testsupport::WriteFile(wav, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  const std::vector<audio::Frame> frames = Recorded({{"sound_file_path", wav}, {"sound_volume", 0.5}}, 800ms,
                                                    [](soundPlayer& player) { player.playAlert("", AlertNew); });
  // Played twice for a new order: 0.4 s in all.
  EXPECT_NEAR(audio::testing::ZeroCrossingFrequency(frames, 0, 17640, kSampleRate), 441, 3);
  EXPECT_NEAR(Peak(frames), 0.8 * 0.5, 0.02);
}

TEST(SDLMP3Test, AnMP3NamedInUpperCaseDecodes) {
  testsupport::ScopedEnv env;
  // Nothing is recorded here; the test only asks whether the file decodes and starts.
  env.Set("SDL_AUDIODRIVER", "dummy");
  testsupport::TempDir dir;
  std::filesystem::copy_file(audio::testing::MP3Fixture(), dir.path() / "ALERT.MP3");
  // A null configuration will do, because playFile is given its volume and does not look it up.
  soundPlayer player(nullptr, logging::Discard());
  ASSERT_TRUE(player.initSpeaker());
  EXPECT_TRUE(player.playFile(dir.File("ALERT.MP3"), 1, 0.9));
  player.close();
}

}  // namespace
}  // namespace qb::incoming_orders
