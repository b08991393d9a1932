#pragma once

#include <functional>
#include <memory>

#include "internal/ui/shell/window/main_layout.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::store {
class DamageReport;
}

namespace qb::compose {

// The strip above every screen while the database is damaged: what staff
// are to do, and where what was found is kept for support. Draws
// nothing while the file is sound.
class DamageBanner final : public shell::Banner {
 public:
  // The window redraws once damage is found; both outlive the banner.
  DamageBanner(std::shared_ptr<const store::DamageReport> report, toolkit::WindowHost& window);
  ~DamageBanner() override;
  DamageBanner(const DamageBanner&) = delete;
  DamageBanner& operator=(const DamageBanner&) = delete;

  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

 private:
  std::shared_ptr<const store::DamageReport> report_;
  std::function<void()> stopListening_;
};

}  // namespace qb::compose
