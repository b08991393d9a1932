#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "tests/screens/stage_look.h"

namespace qb::screens {

// A scene shot in the light or the dark palette.
using Shoot = std::function<Result<print::Image>(bool dark)>;

// One scene of the screens gallery: its name, and its stage, made for a
// look, ready to be shot in both palettes, the light one first.
struct CataloguedScene {
  std::string name;
  std::function<Result<Shoot>(const StageLook& look)> stage;
};

// Every scene of every screen and of the sidebar, in the gallery's order.
std::vector<CataloguedScene> SceneCatalogue();

}  // namespace qb::screens
