/*
 * Finds the window library in the program's own directory and turns its two entries into ordinary
 * factories. Both look their entry up through FindEntry and pass its error on; the entries
 * themselves deliver through an out parameter.
 */
#include "internal/ui/compose/window_library.h"

#include <filesystem>
#include <system_error>

#include "internal/platform/dynlib/library.h"

namespace qb::compose {
namespace {

// The entry `symbol` of the library beside the program, loaded once: a
// later call finds the library already there.
template <typename Entry>
Result<Entry*> FindEntry(const char* symbol) {
  std::error_code failed;
  // The link names the running binary whatever the working directory is: /opt/q/app leads to
  // /opt/q/quarn-brenk-window.so.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return Fail("find the program: " + failed.message());
  const std::string path = (program.parent_path() / kWindowLibrary).string();
  auto library = dynlib::Library::Open({path.c_str()});
  if (!library) return Fail(library.error());
  auto entry = library->Find(symbol);
  if (!entry) return Fail(entry.error());
  // The cast is unchecked, so Entry must match the signature the library was built with.
  return reinterpret_cast<Entry*>(*entry);
}

}  // namespace

Result<MakeWindow> LoadWindowLibrary() {
  auto open = FindEntry<OpenWindowEntry>(kOpenWindowSymbol);
  if (!open) return Fail(open.error());
  return MakeWindow([open = *open](const toolkit::WindowOptions& options, shell::QuarnTheme& theme) {
    // Starts as a failure, so an entry that returns without setting it yields an error.
    Result<std::unique_ptr<HostWindow>> made = Fail("window library made nothing");
    open(options, theme, made);
    return made;
  });
}

Result<std::unique_ptr<trayhost::TrayHost>> NewTrayHost(const logging::Logger& logger) {
  auto make = FindEntry<NewTrayHostEntry>(kNewTrayHostSymbol);
  if (!make) return Fail(make.error());
  std::unique_ptr<trayhost::TrayHost> made;
  (*make)(logger, made);
  if (!made) return Fail("window library made no tray host");
  return made;
}

}  // namespace qb::compose
