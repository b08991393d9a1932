/*
 * Satisfies the tray interface without showing anything: calls are accepted and dropped, and
 * neither callback given to Start runs.
 */
#include "internal/platform/trayhost/tray_host.h"

#include <atomic>

namespace qb::trayhost {
namespace {

class NullTrayHost final : public TrayHost {
 public:
  explicit NullTrayHost(logging::Logger logger) : logger_(std::move(logger)) {}

  void Start(std::function<void()>, std::function<void()>) override {
    // exchange returns the old value, so a second Start logs nothing.
    if (!logged_.exchange(true)) logger_.Info("no tray on this desktop, continuing without tray");
  }
  void End() override {}
  void SetIcon(std::vector<std::uint8_t>) override {}
  void SetTitle(std::string) override {}
  void SetTooltip(std::string) override {}
  // Ids start at 1 and stay distinct even when several threads add items.
  ItemID AddItem(std::string, std::string) override { return ++items_; }
  void AddSeparator() override {}
  void SetItemTitle(ItemID, std::string) override {}
  void OnClick(std::function<void(ItemID)>) override {}

 private:
  logging::Logger logger_;
  std::atomic<bool> logged_{false};
  std::atomic<ItemID> items_{0};
};

}  // namespace

std::unique_ptr<TrayHost> NewNullTrayHost(logging::Logger logger) {
  return std::make_unique<NullTrayHost>(std::move(logger));
}

}  // namespace qb::trayhost
