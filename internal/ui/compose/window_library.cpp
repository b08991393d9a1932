#include "internal/ui/compose/window_library.h"

#include <filesystem>
#include <system_error>

#include "internal/platform/dynlib/library.h"

namespace qb::compose {

Result<MakeWindow> LoadWindowLibrary() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return Fail("find the program: " + failed.message());
  const std::string path = (program.parent_path() / kWindowLibrary).string();
  auto library = dynlib::Library::Open({path.c_str()});
  if (!library) return Fail(library.error());
  auto entry = library->Find(kOpenWindowSymbol);
  if (!entry) return Fail(entry.error());
  auto* open = reinterpret_cast<OpenWindowEntry*>(*entry);
  return MakeWindow([open](const toolkit::WindowOptions& options, shell::QuarnTheme& theme) {
    Result<std::unique_ptr<HostWindow>> made = Fail("window library made nothing");
    open(options, theme, made);
    return made;
  });
}

}  // namespace qb::compose
