#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::shell {
class Panel;
}
namespace qb::shell::testing {
class HeldTasks;
}
namespace qb::toolkit::testing {
class Headless;
}

namespace qb::screens {

// A screen driven through a headless frame of its own, for the scenes of
// the gallery: clicks at the texts and fields its last frame drew, each
// followed by the frame that takes it and the work that frame started.
class SceneHands {
 public:
  SceneHands(shell::Panel& panel, toolkit::testing::Headless& ui, shell::testing::HeldTasks& tasks)
      : panel_(panel), ui_(ui), tasks_(tasks) {}

  // A frame, and the work it started.
  [[nodiscard]] Status Frame();
  // The nth text drawn so (`overlay`: among those drawn above the frame).
  [[nodiscard]] Status Click(std::string_view text, int nth = 0, bool overlay = false);
  // Picks `item` of the dropdown that shows `current`.
  [[nodiscard]] Status Choose(std::string_view current, std::string_view item);
  // Types into the field under the caption (with or without its required mark).
  [[nodiscard]] Status Type(std::string_view caption, const std::string& text);

 private:
  shell::Panel& panel_;
  toolkit::testing::Headless& ui_;
  shell::testing::HeldTasks& tasks_;
};

}  // namespace qb::screens
