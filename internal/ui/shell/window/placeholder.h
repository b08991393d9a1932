#pragma once

#include <string>

#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/panel.h"

namespace qb::shell {

// Stands in for a screen whose module or service is missing: its title,
// centred. It has nothing to reload.
class PlaceholderPanel final : public Panel {
 public:
  explicit PlaceholderPanel(const ScreenInfo& screen) : id_(screen.ID), title_(screen.Title) {}

  std::string ID() const override { return id_; }
  std::string Icon() const override { return ""; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  std::string Title() const override { return title_; }

 private:
  std::string id_;
  std::string title_;
};

}  // namespace qb::shell
