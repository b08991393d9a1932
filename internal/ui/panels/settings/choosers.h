#pragma once

#include <memory>

#include "internal/config/provider.h"
#include "internal/ui/panels/settings/setting_writes.h"
#include "internal/ui/panels/settings/staging.h"
#include "internal/ui/panels/settings/unsent_work.h"

namespace qb::platform {
class Desktop;
}

// The settings screen's two choosers, each run on a background task: they
// block on the desktop's chooser, read and write files, and leave what the
// frame shows in the staging.
namespace qb::settings {

// The status line of a data folder refused over unsent work.
inline constexpr std::string_view kUnsentWorkText =
    "Data directory not changed: unsent sales, receipts or voids are still in this till's database";

// What the choosers work with; all of it outlives their tasks.
struct ChooserDeps {
  std::shared_ptr<config::WritableProvider> cfg;
  std::shared_ptr<SettingWrites> writes;
  std::shared_ptr<Staging> staging;
  platform::Desktop* desktop = nullptr;
  UnsentWorkCheck unsentWork;  // empty: nothing to check
};

// Data Directory "Change...": a folder from the chooser, then, while this
// till's database holds no unsent work, the folder written to app.data_dir.
void ChangeDataDir(const ChooserDeps& deps);

// Default Logo "Change...": an image from the chooser, checked by decoding,
// copied beside the configuration file, then its copy's path written to
// print.default_logo.
void ChooseLogo(const ChooserDeps& deps);

}  // namespace qb::settings
