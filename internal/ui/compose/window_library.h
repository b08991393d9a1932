#pragma once

#include <memory>

#include "internal/base/error.h"
#include "internal/ui/compose/host_window.h"

namespace qb::compose {

// The window library beside the program ("quarn-brenk-window.so"), which
// alone links SDL and OpenGL: a headless run never loads it.
inline constexpr const char* kWindowLibrary = "quarn-brenk-window.so";

// How the library's entry makes the window.
using OpenWindowEntry = void(const toolkit::WindowOptions& options, shell::QuarnTheme& theme,
                             Result<std::unique_ptr<HostWindow>>& made);
inline constexpr const char* kOpenWindowSymbol = "qb_compose_open_window";

// Loads the library once, for good, and hands back its window maker; the
// loader's reason when it cannot.
[[nodiscard]] Result<MakeWindow> LoadWindowLibrary();

}  // namespace qb::compose
