// The CPU a window spends on a loader alone: an offscreen window of
// 1280 x 800 px (Mesa's software OpenGL) showing the gallery's cards page
// with a loading row for a few seconds, beside the same page with the row's
// text alone, in the same run. Prints both as the share of one core over
// wall time, and how often the window's thread woke, beside SDL's own wait
// for events on the same driver. Targets: the loader within a quarter of a
// core; the idle window at most 2 wake-ups a second.
//   loader_cpu [--seconds S]
#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/type_scale.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/gallery/scenes.h"

namespace {

using namespace qb;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times the thread gave up its core or had it taken: each a wake-up.
std::uint64_t ThreadSwitches(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::uint64_t total = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
      total += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
  return total;
}

// The CPU share of one core over a run, the frames drawn in it, and the
// window thread's wake-ups a second.
struct Load {
  double share = 0;
  int frames = 0;
  double wakeups = 0;
};

// SDL's own wait for an event that never comes, on the window's driver.
double SdlWaitWakeups(std::chrono::duration<double> span) {
  const std::uint64_t before = ThreadSwitches(gettid());
  const auto start = Clock::now();
  SDL_Event e;
  while (Clock::now() - start < span) SDL_WaitEventTimeout(&e, 1000);
  return static_cast<double>(ThreadSwitches(gettid()) - before) / span.count();
}

// Runs the window for `span` once its first frames are drawn.
Load Measure(toolkit::FontRegistry& fonts, bool spinner, std::chrono::duration<double> span) {
  auto window = toolkit::Window::New(
      {.title = "loader", .sizeDp = {1280, 800}, .offscreen = true, .density = 1}, fonts);
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().Message().c_str());
    std::exit(1);
  }
  const toolkit::Theme theme = gallery::ThemeFor(false, fonts);
  Clock::time_point started{};
  Clock::time_point end{};
  bool settled = false;
  double cpuStart = 0;
  std::uint64_t framesStart = 0;
  // Counted up to the frame that ends the run, which is no idle work.
  const pid_t windowThread = gettid();
  std::uint64_t switchesStart = 0;
  std::uint64_t switchesEnd = 0;
  // The first frames bake fonts and upload them; the count starts after.
  std::jthread closer;
  auto layout = [&](toolkit::Context& ctx) {
    gallery::FindScene("cards")->draw(ctx, theme);
    toolkit::Place(ctx, toolkit::Constraints::Loose({400, 40}), {40, 740}, [&](toolkit::Context& c) {
      return spinner ? components::LoadingRow(c, theme, "Loading products")
                     : toolkit::LayoutLabel(c, theme, {.sizeSp = 14}, "Loading products");
    });
    if (!settled && (*window)->Frames() >= 3) {
      settled = true;
      cpuStart = CpuSeconds();
      framesStart = (*window)->Frames();
      switchesStart = ThreadSwitches(windowThread);
      started = Clock::now();
      end = started + std::chrono::duration_cast<Clock::duration>(span);
      closer = std::jthread([&, until = end] {
        std::this_thread::sleep_until(until);
        switchesEnd = ThreadSwitches(windowThread);
        (*window)->RequestRedraw();
      });
    }
    if (settled && Clock::now() >= end) (*window)->Close();
    if (!settled) ctx.Invalidate();
  };
  if (auto run = (*window)->Run(layout); !run) {
    std::fprintf(stderr, "%s\n", run.error().Message().c_str());
    std::exit(1);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  return {(CpuSeconds() - cpuStart) / wall, static_cast<int>((*window)->Frames() - framesStart),
          static_cast<double>(switchesEnd - switchesStart) / span.count()};
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string_view(argv[i]) == "--seconds") seconds = std::strtod(argv[i + 1], nullptr);
  }
  toolkit::FontRegistry fonts(toolkit::EmbeddedFaces(), toolkit::FontBaking::kInBackground);
  components::PreloadKitFonts(fonts, {1, 1});
  const std::chrono::duration<double> span(seconds);
  const Load idle = Measure(fonts, false, span);
  const Load loader = Measure(fonts, true, span);
  double sdl_wait = 0;
  if (auto window = toolkit::Window::New({.title = "wait", .sizeDp = {64, 48}, .offscreen = true}, fonts)) {
    sdl_wait = SdlWaitWakeups(span);
  }
  std::printf("idle window:    %5.1f %% of a core, %d frames, %6.1f wake-ups/s in %.1f s\n", idle.share * 100,
              idle.frames, idle.wakeups, seconds);
  std::printf("with a spinner: %5.1f %% of a core, %d frames, %6.1f wake-ups/s in %.1f s\n", loader.share * 100,
              loader.frames, loader.wakeups, seconds);
  std::printf("SDL's own wait on the same driver: %6.1f wake-ups/s\n", sdl_wait);
  return 0;
}
