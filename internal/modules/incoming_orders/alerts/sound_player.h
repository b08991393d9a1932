#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/task_pool.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/alerts/alert_level.h"
#include "internal/modules/incoming_orders/alerts/alert_pattern.h"
#include "internal/platform/audio/output.h"

namespace qb::incoming_orders {

// Makes the till audible when online orders arrive or wait: the chime of the
// alert level, or the channel's own WAV or MP3 file, and a soft chime outside
// business hours. The audio output opens on first use and again after close.
//
// Alerts return at once: the output is opened on the caller's thread (so
// Available is right when the caller logs it), and files are read and
// decoded, in the order asked for, on the player's own task, falling back to
// the tones when a file cannot be played.
class soundPlayer final : public alertSink {
 public:
  soundPlayer(std::shared_ptr<const config::Provider> cfg, logging::Logger logger,
              std::unique_ptr<audio::Output> output = audio::NewSDLOutput(),
              std::unique_ptr<clock::TaskRunner> task = std::make_unique<clock::TaskPool>(1, 16));

  // Opens the output when it is not open; "audio device unavailable: <cause>".
  [[nodiscard]] Status initSpeaker();
  bool Available() const;
  double volume() const;

  void playAlert(std::string_view channel, AlertLevel level) override;
  void playQuietAlert(std::string_view channel) override;

  std::string customSoundPath(std::string_view channel) const;
  // Starts a WAV or MP3 file (told by its extension in any case), played
  // `repeats` more times, scaled by `volume` when below 1. Fails with "open
  // sound file: <cause>", "unsupported audio format: <ext>", "decode audio:
  // <cause>" or the output's refusal.
  [[nodiscard]] Status playFile(const std::string& path, int repeats, double volume);
  // Starts the tones, played `repeats` more times, at `gain` × volume.
  void playPattern(const std::vector<tone>& tones, int repeats, double gain);

  // Closes the output when it is open.
  void close();

 private:
  void submit(std::string_view what, clock::Task job);

  std::shared_ptr<const config::Provider> cfg_;
  logging::Logger logger_;
  std::unique_ptr<audio::Output> output_;

  mutable std::mutex mu_;  // guards ready_ and serialises opening and closing
  bool ready_ = false;

  // Last, so that it is stopped (finishing the sounds already asked for)
  // before anything it uses goes.
  std::unique_ptr<clock::TaskRunner> task_;
};

}  // namespace qb::incoming_orders
