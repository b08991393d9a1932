#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::screens {

// The Printers screen in one state, as the window shows it in tools mode.
struct PrintersScene {
  std::string_view name;
  bool printers = true;         // one printer of each type and status stored
  std::string_view form;        // "add", "edit" or none
  std::string_view type;        // the type chosen in the form, or edited
  bool errors = false;          // Save pressed on the empty add form
  bool confirmDelete = false;   // the first printer's deletion asked
  int banner = -1;              // none, or hosted (0, 1: no) by distributed (0, 2: no)
};

std::span<const PrintersScene> PrintersScenes();

// Builds the scene over a stage of its own and shoots it in the light or
// dark palette.
[[nodiscard]] Result<print::Image> ShootPrinters(const PrintersScene& scene, float density, bool dark);

}  // namespace qb::screens
