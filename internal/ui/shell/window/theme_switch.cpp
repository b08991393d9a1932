/*
 * Applies a mode to the theme and sidebar, requests a redraw, stores the mode from a background
 * task, then publishes it if there is a bus, without waiting for the stored row.
 */
#include "internal/events/bus.h"
#include "internal/store/store.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/topics.h"

namespace qb::shell {

void AppWindow::toggleTheme() { setThemeMode(ToggledMode(theme_.Mode)); }

void AppWindow::setThemeMode(const ThemeMode& mode) {
  theme_.applyMode(mode);
  sidebar_->IsDark = mode == kDarkMode;
  host_.RequestRedraw();
  // Failures leave the running window in the new mode.
  inBackground("shell.storeTheme", [store = store_, mode] {
    (void)SettingsRows(*store).Write(kThemeSettingKey, mode);
  });
  if (bus_) (void)events::Publish(*bus_, Context::Background(), kThemeChanged, mode);
}

}  // namespace qb::shell
