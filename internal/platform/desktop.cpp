/*
 * Opens links and paths and shows file choosers by running the platform's command-line tools.
 * CommandDesktop holds a launcher and a set of commands: opening checks the target and then starts
 * the opener without waiting, while a chooser is run to its end and its output becomes the result.
 * The platform is chosen only in NewDesktop without arguments, so both command sets are built
 * everywhere.
 */
#include "internal/platform/desktop.h"

#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/platform/file_chooser.h"
#include "internal/platform/open_target.h"

namespace qb::platform {
namespace {

// Why a command that ran did not succeed, in the usual "exit status 2" form.
Error ExitError(const process::Output& output) {
  // The signal is looked at first, since a process ended by one did not exit with a status of its
  // own.
  if (output.signal != 0) return Error(fmt::format("signal: {}", ::strsignal(output.signal)));
  return Error(fmt::format("exit status {}", output.exit_code));
}

class CommandDesktop final : public Desktop {
 public:
  CommandDesktop(std::shared_ptr<Launcher> launcher, DesktopCommands commands)
      : launcher_(std::move(launcher)), commands_(std::move(commands)) {}

  Status OpenURL(std::string_view url) override {
    // A refused target returns here, before any process is started.
    if (auto checked = CheckOpenURL(url); !checked) return checked;
    return Open(url);
  }

  Status OpenPath(std::string_view path) override {
    if (auto checked = CheckOpenPath(path); !checked) return checked;
    return Open(path);
  }

  Result<std::string> OpenFileDialog(std::string_view prompt, const std::vector<std::string>& types) override {
    return Choose(commands_.chooser(prompt, types));
  }

  Result<std::string> OpenFolderDialog(std::string_view prompt) override {
    return Choose(commands_.folderChooser(prompt));
  }

 private:
  Result<std::string> Choose(const process::Command& command) {
    auto output = launcher_->Run(command);
    // The chooser could not be run at all, for example because it is not installed; a chooser that
    // ran and failed is handled below.
    if (!output) return FailWrap(output.error(), command.program);
    // The chooser prints the path followed by a line end, which the trim removes.
    if (output->Success()) return std::string(TrimSpace(output->combined));
    // Exit status 1 is the user closing the chooser without a choice.
    if (output->exit_code == 1) return std::string();
    return FailWrap(ExitError(*output), command.program);
  }

  Status Open(std::string_view target) {
    return launcher_->Start({.program = commands_.opener, .args = {std::string(target)}});
  }

  std::shared_ptr<Launcher> launcher_;
  DesktopCommands commands_;
};

}  // namespace

DesktopCommands DarwinCommands() {
  return {.opener = "open", .chooser = OsascriptChooser, .folderChooser = OsascriptFolderChooser};
}

DesktopCommands XdgCommands() {
  return {.opener = "xdg-open", .chooser = ZenityChooser, .folderChooser = ZenityFolderChooser};
}

std::unique_ptr<Desktop> NewDesktop() {
#ifdef __APPLE__
  return NewDesktop(NewProcessLauncher(), DarwinCommands());
#else
  return NewDesktop(NewProcessLauncher(), XdgCommands());
#endif
}

// Takes the launcher and commands from the caller, so the same logic can run without starting real
// processes.
std::unique_ptr<Desktop> NewDesktop(std::shared_ptr<Launcher> launcher, DesktopCommands commands) {
  return std::make_unique<CommandDesktop>(std::move(launcher), std::move(commands));
}

}  // namespace qb::platform
