#pragma once

#include <memory>

#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/platform/trayhost/tray_host.h"
#include "internal/ui/compose/host_window.h"

namespace qb::compose {

// The window library beside the program ("quarn-brenk-window.so"), which
// alone links SDL, OpenGL and GIO: a headless run never loads it.
inline constexpr const char* kWindowLibrary = "quarn-brenk-window.so";

// How the library's entry makes the window.
using OpenWindowEntry = void(const toolkit::WindowOptions& options, shell::QuarnTheme& theme,
                             Result<std::unique_ptr<HostWindow>>& made);
inline constexpr const char* kOpenWindowSymbol = "qb_compose_open_window";

// How the library's entry makes the desktop's tray host.
using NewTrayHostEntry = void(const logging::Logger& logger, std::unique_ptr<trayhost::TrayHost>& made);
inline constexpr const char* kNewTrayHostSymbol = "qb_compose_new_tray_host";

// Loads the library once, for good, and hands back its window maker; the
// loader's reason when it cannot.
[[nodiscard]] Result<MakeWindow> LoadWindowLibrary();

// The desktop's tray host from the library (the null host without a session
// bus); the loader's reason when it cannot.
[[nodiscard]] Result<std::unique_ptr<trayhost::TrayHost>> NewTrayHost(const logging::Logger& logger);

}  // namespace qb::compose
