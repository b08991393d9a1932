/*
 * Runs the two choosers that change a path setting: the data folder and the default logo. Each
 * asks the desktop, returns without a word when nothing was picked, checks the pick, and hands one
 * key's write to SettingWrites. The outcome arrives in a callback, which posts either an error
 * line or the new state to the staging. Both block on the dialog and on files, so they must not
 * run on the frame.
 */
#include "internal/ui/panels/settings/choosers.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/fsx/files.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/platform/desktop.h"
#include "internal/ui/panels/settings/logo_copy.h"
#include "internal/ui/panels/settings/settings_choices.h"

namespace qb::settings {
namespace {

constexpr mode_t kLogoMode = 0644;

// The chooser's path; none when the user cancelled or the chooser failed,
// which show nothing.
std::optional<std::string> Chosen(const Result<std::string>& chosen) {
  if (!chosen || chosen->empty()) return std::nullopt;
  return *chosen;
}

}  // namespace

void ChangeDataDir(const ChooserDeps& deps) {
  auto folder = Chosen(deps.desktop->OpenFolderDialog("Select Data Directory"));
  if (!folder) return;
  if (deps.unsentWork) {
    // A check that itself fails refuses the change as well: only a definite "no unsent work" lets
    // the write go ahead.
    auto unsent = deps.unsentWork(Context::Background());
    if (!unsent) {
      deps.staging->Status("Data directory not changed: " + unsent.error().Message(), true);
      return;
    }
    if (*unsent) {
      deps.staging->Status(std::string(kUnsentWorkText), true);
      return;
    }
  }
  // Both callbacks keep their own copy of the folder, since they may run after this function has
  // returned.
  deps.writes->Run([folder = *folder](config::WritableProvider& cfg) { return cfg.Set("app.data_dir", folder); },
                   [staging = deps.staging, folder = *folder](const Status& written) {
                     if (!written) {
                       staging->Status("Failed to set data directory: " + written.error().Message(), true);
                       return;
                     }
                     staging->Post({.status = StatusLine{"Data directory changed (restart required)", false},
                                    .restart = true,
                                    .dataDir = folder});
                   });
}

void ChooseLogo(const ChooserDeps& deps) {
  auto chosen = Chosen(deps.desktop->OpenFileDialog("Select Logo Image", {"png", "jpg", "jpeg"}));
  if (!chosen) return;
  auto bytes = fsx::ReadFile(*chosen);
  if (!bytes) {
    deps.staging->Status("Failed to read image: " + bytes.error().Message(), true);
    return;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  // The decoded picture is thrown away; decoding only proves that the bytes are an image, and the
  // original bytes are what gets copied.
  if (!print::decodeImage(std::span(data, bytes->size()))) {
    deps.staging->Status("Invalid image file", true);
    return;
  }
  // Picking /pics/Shop.JPG gives default_logo.jpg in the configuration's folder, while the staging
  // later gets the name Shop.JPG.
  const std::string copy = LogoCopyPath(deps.cfg->ConfigFilePath(), *chosen);
  // The copy is written before the key, so a failed copy leaves print.default_logo as it was.
  if (auto copied = fsx::WriteFileAtomic(copy, *bytes, kLogoMode); !copied) {
    deps.staging->Status("Failed to copy logo: " + copied.error().Message(), true);
    return;
  }
  deps.writes->Run([copy](config::WritableProvider& cfg) { return cfg.Set("print.default_logo", copy); },
                   [staging = deps.staging, name = BaseName(*chosen)](const Status& written) {
                     if (!written) {
                       staging->Status("Failed to save setting: " + written.error().Message(), true);
                       return;
                     }
                     staging->Post({.status = StatusLine{"Logo updated", false}, .logoName = name});
                   });
}

}  // namespace qb::settings
