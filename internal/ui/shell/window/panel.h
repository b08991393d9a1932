#pragma once

#include <string>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::shell {

// A screen of the windowed program, registered with the window under its ID.
class Panel {
 public:
  virtual ~Panel() = default;
  // The registry key, read once at registration; navigation names screens by it.
  virtual std::string ID() const = 0;
  virtual std::string Icon() const = 0;
  // Called every frame while the screen is the active one.
  virtual toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) = 0;
  virtual std::string Title() const = 0;
};

// A screen that reloads itself each time it is shown. Refresh runs on the
// frame thread and must not block: loads start on background tasks.
class Refreshable {
 public:
  virtual ~Refreshable() = default;
  virtual void Refresh() = 0;
};

}  // namespace qb::shell
