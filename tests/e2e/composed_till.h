#pragma once

// The composed window of the program over the headless frame driver: the
// core, its modules and the window built as cmd/quarn-brenk builds them, so
// that an in-process test and a driver process run the same window.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "cmd/quarn-brenk/register_modules.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/core/app.h"
#include "internal/logging/logger.h"
#include "internal/ui/compose/new_app_window.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::e2e {

// One composed window and what runs under it. The fields are declared in the
// order they are made; StopTill takes them down.
struct ComposedTill {
  std::unique_ptr<core::App> app;
  cli::WindowModules modules;
  std::unique_ptr<toolkit::testing::Headless> driver;
  std::unique_ptr<compose::ComposedWindow> window;
  // As the program's module task: the modules started in order, stopped when
  // the run context ends.
  std::thread modulesTask;
};

struct ComposeOptions {
  // The modules run under it; it must end before StopTill joins them.
  Context run;
  // The frames' clock; the composed window keeps the real one, so the
  // frames do too, as the program's window draws them.
  const clock::Clock* clock = nullptr;
  // Where the core's records go; empty for standard error.
  logging::Writer logWriter;
  // The window's size; tall enough for the payment step's rows below its
  // check-in QR.
  toolkit::Point sizeDp{1200, 1400};
};

// Loads the configuration the environment names (QUARN_BRENK_CONFIG_FILE,
// the profile under HOME), builds the core, its modules and the window into
// `till`, starts the window's services and the modules, and waits until the
// modules have started. Whatever was built stays in `till` when it fails.
Status ComposeTill(const ComposeOptions& options, ComposedTill& till);

// The number a COUNT query on the till's database gives; -1 when it fails.
std::int64_t Count(ComposedTill& till, const std::string& sql);

// As the window's shutdown and the module stop do; `cancelRun` ends the run
// context the till was composed under.
void StopTill(ComposedTill& till, const CancelFunc& cancelRun);

}  // namespace qb::e2e
