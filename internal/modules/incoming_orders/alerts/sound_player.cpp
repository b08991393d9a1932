/*
 * Turns an alert into sound in two steps: the calling thread opens the output through initSpeaker,
 * then a job handed to task_ chooses the sound and starts it. The job asks customSoundPath for a
 * file and gives it to playFile; without a file, or when it cannot be played, playPattern renders
 * the tones instead. Volume and file path are read from the configuration inside the job, so they
 * are those in force when it runs.
 */
#include "internal/modules/incoming_orders/alerts/sound_player.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "internal/base/text.h"
#include "internal/modules/incoming_orders/alerts/sound_settings.h"

namespace qb::incoming_orders {
namespace {

constexpr int kBufferFrames = 4410;  // 0.1 s
// Scales the configured volume when a quiet alert plays a custom file, so 0.8 gives 0.28. The
// quiet tones do not use it, as their pattern has its own gain.
constexpr double kQuietVolume = 0.35;

// The part from the last "." after the last "/", lower-cased; "" without one.
std::string extensionOf(std::string_view path) {
  // The folder part goes first so that a dot in it does not count: "/a.b/alert" gives "", not
  // ".b/alert".
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return AsciiLower(name.substr(dot));
}

Result<std::vector<std::byte>> readAll(std::ifstream& in, const std::string& path) {
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end does not set the bad bit, so an empty file gives an empty vector, not an
  // error.
  if (in.bad()) return Fail(fmt::format("read {}: {}", path, std::strerror(errno)));
  const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
  return std::vector<std::byte>(data, data + bytes.size());
}

}  // namespace

soundPlayer::soundPlayer(std::shared_ptr<const config::Provider> cfg, logging::Logger logger,
                         std::unique_ptr<audio::Output> output, std::unique_ptr<clock::TaskRunner> task)
    : cfg_(std::move(cfg)), logger_(std::move(logger)), output_(std::move(output)), task_(std::move(task)) {}

Status soundPlayer::initSpeaker() {
  std::lock_guard lock(mu_);
  if (ready_) return Ok();
  if (Status opened = output_->Open(kSampleRate, kBufferFrames); !opened) {
    return FailWrap(opened.error(), "audio device unavailable");
  }
  // Set only after Open succeeded, so a failed opening is tried again by the next alert.
  ready_ = true;
  logger_.Info("audio speaker initialised", {{"sample_rate", kSampleRate}});
  return Ok();
}

bool soundPlayer::Available() const {
  std::lock_guard lock(mu_);
  return ready_;
}

double soundPlayer::volume() const {
  return cfg_ ? SoundSettings::FromConfig(*cfg_).Volume : SoundSettings{}.Volume;
}

std::string soundPlayer::customSoundPath(std::string_view channel) const {
  return cfg_ ? SoundSettings::FromConfig(*cfg_).customSoundPath(channel) : "";
}

void soundPlayer::playAlert(std::string_view channel, AlertLevel level) {
  if (Status ready = initSpeaker(); !ready) {
    logger_.Warn("alert not played: audio device unavailable", {{"error", ready.error()}});
    return;
  }
  // The job may run after the caller's text is gone, so it keeps its own copy of the channel.
  submit("alert", [this, channel = std::string(channel), level] {
    const alertPattern& pattern = alertPatternFor(level);
    if (const std::string path = customSoundPath(channel); !path.empty()) {
      Status played = playFile(path, pattern.repeats, volume());
      if (played) return;
      logger_.Warn("custom sound playback failed, falling back to tones",
                   {{"channel", channel}, {"path", path}, {"error", played.error()}});
    }
    playPattern(pattern.tones, pattern.repeats, pattern.gain);
  });
}

void soundPlayer::playQuietAlert(std::string_view channel) {
  if (Status ready = initSpeaker(); !ready) {
    logger_.Warn("quiet alert not played: audio device unavailable", {{"error", ready.error()}});
    return;
  }
  submit("quiet alert", [this, channel = std::string(channel)] {
    if (const std::string path = customSoundPath(channel); !path.empty()) {
      if (playFile(path, 0, volume() * kQuietVolume)) return;
    }
    const alertPattern& quiet = quietPattern();
    playPattern(quiet.tones, quiet.repeats, quiet.gain);
  });
}

Status soundPlayer::playFile(const std::string& path, int repeats, double volume) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("open sound file: open {}: {}", path, std::strerror(errno)));
  const std::string ext = extensionOf(path);
  // Checked after opening, so a missing file is reported as such whatever its extension.
  if (ext != ".mp3" && ext != ".wav") return Fail(fmt::format("unsupported audio format: {}", ext));
  Result<std::vector<std::byte>> file = readAll(in, path);
  if (!file) return FailWrap(file.error(), "decode audio");
  Result<std::unique_ptr<audio::Clip>> clip = output_->Decode(*file);
  if (!clip) return FailWrap(clip.error(), "decode audio");
  // Negative repeats count as 0 and a volume above 1 as 1.
  return output_->Play(std::move(*clip), repeats > 0 ? repeats : 0, volume < 1 ? volume : 1);
}

void soundPlayer::playPattern(const std::vector<tone>& tones, int repeats, double gain) {
  std::vector<tone> notes = repeated(tones, repeats);
  if (notes.empty()) return;
  // The repeats are already in the notes and the volume in the gain, so Play below gets 0 loops
  // and a gain of 1. A pattern gain of 0.55 at volume 0.9 renders at 0.495.
  patternStreamer streamer(std::move(notes), gain * volume());
  Result<std::unique_ptr<audio::Clip>> clip = output_->Render(streamer);
  Status played = clip ? output_->Play(std::move(*clip), 0, 1) : Status(Fail(clip.error()));
  if (!played) logger_.Debug("alert tones not played", {{"error", played.error()}});
}

void soundPlayer::close() {
  std::lock_guard lock(mu_);
  if (!ready_) return;
  output_->Close();
  ready_ = false;
}

void soundPlayer::submit(std::string_view what, clock::Task job) {
  if (Status queued = task_->Submit(std::move(job)); !queued) {
    logger_.Warn("alert sound dropped", {{"sound", std::string(what)}, {"error", queued.error()}});
  }
}

}  // namespace qb::incoming_orders
