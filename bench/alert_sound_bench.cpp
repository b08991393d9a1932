// The alert chime's sample source on the playback thread beside a plain loop
// of as many sines (the envelope and tone bookkeeping show up as the
// difference), and the return of an alert that plays a custom MP3 beside one
// bus publish (the alert must not hold the bus worker that raised it).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/modules/incoming_orders/alerts/alert_pattern.h"
#include "internal/modules/incoming_orders/alerts/sound_player.h"
#include "internal/platform/audio/testing/sound_files.h"

namespace {

using namespace qb::incoming_orders;
using qb::audio::Frame;

constexpr std::size_t kBufferFrames = 4410;

void BM_PatternStream(benchmark::State& state) {
  const alertPattern& urgent = alertPatternFor(AlertUrgent);
  std::vector<Frame> buffer(kBufferFrames);
  auto streamer = std::make_unique<patternStreamer>(repeated(urgent.tones, urgent.repeats), urgent.gain);
  for (auto _ : state) {
    if (!streamer->Stream(buffer).second) {
      state.PauseTiming();
      streamer = std::make_unique<patternStreamer>(repeated(urgent.tones, urgent.repeats), urgent.gain);
      state.ResumeTiming();
      streamer->Stream(buffer);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_PlainSines(benchmark::State& state) {
  std::vector<Frame> buffer(kBufferFrames);
  long pos = 0;
  for (auto _ : state) {
    for (Frame& frame : buffer) {
      const auto s = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 1318.51 * pos++ / kSampleRate));
      frame = {s, s};
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_PlayAlertWithCustomMP3(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto cfg = qb::config::NewProvider({{"incoming_orders.sound_file_path", qb::audio::testing::MP3Fixture().string()}},
                                     "")
                 ->Sub("incoming_orders");
  soundPlayer player(cfg, qb::logging::Discard());
  if (!player.initSpeaker()) {
    state.SkipWithError("no audio device");
    return;
  }
  for (auto _ : state) {
    player.playAlert("", AlertNew);
    state.PauseTiming();
    // Lets the player's task decode this one before the next alert comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    state.ResumeTiming();
  }
  player.close();
}

void BM_BusPublish(benchmark::State& state) {
  qb::events::InMemoryBus bus(1, 1 << 16, qb::logging::Discard());
  (void)bus.Start();
  auto unsubscribe = bus.Subscribe("incoming_orders.new_orders",
                                   [](const qb::Context&, const qb::events::Event&) -> qb::Status { return qb::Ok(); });
  const qb::Context ctx = qb::Context::Background();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bus.Publish(ctx, qb::events::Event{"incoming_orders.new_orders", 1}));
  }
  bus.Stop();
}

}  // namespace

BENCHMARK(BM_PatternStream);
BENCHMARK(BM_PlainSines);
BENCHMARK(BM_PlayAlertWithCustomMP3)->Iterations(200)->UseRealTime();
BENCHMARK(BM_BusPublish);
BENCHMARK_MAIN();
