/*
 * Builds the commands that show a file or folder chooser, through osascript or zenity; nothing is
 * run here. The osascript forms put the whole AppleScript into one argument, with prompt and types
 * as quoted literals inside it. The zenity forms need no such quoting, as each value is part of an
 * argument of its own.
 */
#include "internal/platform/file_chooser.h"

#include <fmt/format.h>

namespace qb::platform {
namespace {

std::string Prompt(std::string_view prompt) { return prompt.empty() ? "Select a file" : std::string(prompt); }
std::string FolderPrompt(std::string_view prompt) {
  return prompt.empty() ? "Select a folder" : std::string(prompt);
}

// An AppleScript string literal, so the text stays data and never becomes script.
std::string AppleScriptString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Only the quote and the backslash are escaped: a"b\c becomes "a\"b\\c", outer quotes
    // included.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string ChooseFileScript(std::string_view prompt, const std::vector<std::string>& types) {
  std::string type_clause;
  // Without types the clause is left out altogether, so the chooser offers every file.
  if (!types.empty()) {
    std::vector<std::string> quoted;
    for (const auto& type : types) quoted.push_back(AppleScriptString(type));
    // The doubled braces are literal ones, so png and jpg give: of type {"png", "jpg"}.
    type_clause = fmt::format(" of type {{{}}}", fmt::join(quoted, ", "));
  }
  // Two statements: the first keeps the chosen file, the second prints its slash-separated path,
  // which osascript writes to its output.
  return fmt::format("set f to choose file{} with prompt {}\nreturn POSIX path of f", type_clause,
                     AppleScriptString(Prompt(prompt)));
}

process::Command OsascriptChooser(std::string_view prompt, const std::vector<std::string>& types) {
  return {.program = "osascript", .args = {"-e", ChooseFileScript(prompt, types)}};
}

process::Command ZenityChooser(std::string_view prompt, const std::vector<std::string>& types) {
  // Values ride in "--name=value" arguments, so none of them can read as an option.
  process::Command command{.program = "zenity", .args = {"--file-selection", "--title=" + Prompt(prompt)}};
  if (!types.empty()) {
    std::vector<std::string> patterns;
    for (const auto& type : types) patterns.push_back("*." + type);
    // The text before the bar is the filter's label, the rest its patterns: png and jpg give
    // "--file-filter=png jpg | *.png *.jpg".
    command.args.push_back(fmt::format("--file-filter={} | {}", fmt::join(types, " "), fmt::join(patterns, " ")));
  }
  return command;
}

std::string ChooseFolderScript(std::string_view prompt) {
  return fmt::format("set f to choose folder with prompt {}\nreturn POSIX path of f",
                     AppleScriptString(FolderPrompt(prompt)));
}

process::Command OsascriptFolderChooser(std::string_view prompt) {
  return {.program = "osascript", .args = {"-e", ChooseFolderScript(prompt)}};
}

process::Command ZenityFolderChooser(std::string_view prompt) {
  return {.program = "zenity", .args = {"--file-selection", "--directory", "--title=" + FolderPrompt(prompt)}};
}

}  // namespace qb::platform
