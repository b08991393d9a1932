#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/platform/launcher.h"
#include "internal/process/runner.h"

namespace qb::platform {

// Opening links and files in the user's default application, and the native
// file chooser. Safe to call from any thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens an absolute http or https URL in the default browser. Returns only
  // the error of starting the opener (or of refusing the URL), not whether
  // the system could open it; does not wait.
  [[nodiscard]] virtual Status OpenURL(std::string_view url) = 0;
  // The same for an absolute file or folder path.
  [[nodiscard]] virtual Status OpenPath(std::string_view path) = 0;
  // Lets the user choose one file of the given types (extensions such as
  // "png"; none means any). Blocks until the chooser closes, so callers run
  // it off the UI thread. A cancelled chooser gives "" and no error.
  [[nodiscard]] virtual Result<std::string> OpenFileDialog(std::string_view prompt, const std::vector<std::string>& types) = 0;
  // The same chooser in its folder form: the chosen folder's path, "" when
  // cancelled.
  [[nodiscard]] virtual Result<std::string> OpenFolderDialog(std::string_view prompt) = 0;
};

// The commands one platform's desktop services run.
struct DesktopCommands {
  std::string opener;  // given the URL or path as its only argument
  std::function<process::Command(std::string_view prompt, const std::vector<std::string>& types)> chooser;
  std::function<process::Command(std::string_view prompt)> folderChooser;
};

// open and osascript.
DesktopCommands DarwinCommands();
// xdg-open and zenity.
DesktopCommands XdgCommands();

// This platform's desktop services, starting real processes.
std::unique_ptr<Desktop> NewDesktop();
std::unique_ptr<Desktop> NewDesktop(std::shared_ptr<Launcher> launcher, DesktopCommands commands);

}  // namespace qb::platform
