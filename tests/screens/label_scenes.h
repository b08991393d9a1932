#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "tests/screens/printers_scenes.h"

namespace qb::screens {

// The Print Label screen in one state, as the window shows it in tools mode.
struct LabelScene {
  std::string_view name;
  bool paired = false;      // on a paired till: the mode pills
  bool filled = true;       // every field typed, a barcode type chosen
  bool customDate = false;  // the custom date row
  bool errors = false;      // Print pressed on the empty form
  // After a print: none, "printing", "duplicate", or the job's end:
  // "printed", "retrying", "failed".
  std::string_view status;
  std::string_view mode;       // the mode pill clicked first on a paired till
  std::string_view search;     // typed into the catalogue search of a paired till
  std::string_view pick;       // the listed item then picked
  std::string_view batchPill;  // the batch pill then clicked
  bool sideBySide = false;     // the Side-by-Side layout chosen
  bool preview = false;        // the form rests until its preview is drawn
  // The logo row: "" without a logo, "default" with the configured one,
  // "uploaded" with a file chosen while a default is configured.
  std::string_view logo;
};

std::span<const LabelScene> LabelScenes();

class LabelParts;

// The Print Label screen in the main layout of one window, made again for
// each scene over the same database and its one label printer.
class LabelStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<LabelStage>> New(const StageLook& look);
  ~LabelStage();

  [[nodiscard]] Result<PrintersShots> Shoot(const LabelScene& scene);

 private:
  LabelStage() = default;

  std::unique_ptr<LabelParts> parts_;
};

}  // namespace qb::screens
