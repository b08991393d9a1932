#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/process/runner.h"

// The commands that show the native file chooser. `types` are extensions
// such as "png"; an empty prompt becomes "Select a file".
namespace qb::platform {

// The AppleScript that lets the user choose one file of the given types.
std::string ChooseFileScript(std::string_view prompt, const std::vector<std::string>& types);
// osascript running ChooseFileScript.
process::Command OsascriptChooser(std::string_view prompt, const std::vector<std::string>& types);
// zenity's file selection with one filter for the given types.
process::Command ZenityChooser(std::string_view prompt, const std::vector<std::string>& types);

// The folder forms; an empty prompt becomes "Select a folder".
std::string ChooseFolderScript(std::string_view prompt);
process::Command OsascriptFolderChooser(std::string_view prompt);
process::Command ZenityFolderChooser(std::string_view prompt);

}  // namespace qb::platform
