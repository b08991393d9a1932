/*
 * Pins down the exact scripts and argument lists of the file and folder choosers for both
 * programs. The builders only return commands, so the tests compare text and need neither
 * osascript nor zenity. Besides the ordinary prompts, they use empty ones, ones with quotes and
 * ones that look like options.
 */
#include "internal/platform/file_chooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qb::platform {
namespace {

using ::testing::ElementsAre;

// An empty type list must drop the "of type" clause, and an empty prompt must become the default
// one. In the last case the type a"b\c has to come out as "a\"b\\c", still a single literal.
TEST(FileChooserTest, ScriptQuotesPromptAndTypes) {
  struct Case {
    const char* prompt;
    std::vector<std::string> types;
    // The script's second line is the same in every case, so the loop appends it.
    const char* first_line;
  } cases[] = {
      {"", {}, R"(set f to choose file with prompt "Select a file")"},
      {"Select Logo Image", {"png", "jpg", "jpeg"},
       R"(set f to choose file of type {"png", "jpg", "jpeg"} with prompt "Select Logo Image")"},
      // Quotes and backslashes stay inside the string literals.
      {R"(Pick "one" \ now)", {R"(a"b\c)"},
       R"(set f to choose file of type {"a\"b\\c"} with prompt "Pick \"one\" \\ now")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseFileScript(c.prompt, c.types), std::string(c.first_line) + "\nreturn POSIX path of f");
  }
}

TEST(FileChooserTest, OsascriptRunsTheScriptAsOneArgument) {
  process::Command command = OsascriptChooser("Select Sound File", {"wav", "mp3"});
  EXPECT_EQ(command.program, "osascript");
  // Exactly two arguments: the script holds a line break and spaces but is passed whole after
  // "-e".
  EXPECT_THAT(command.args, ElementsAre("-e", ChooseFileScript("Select Sound File", {"wav", "mp3"})));
}

TEST(FileChooserTest, ZenityArguments) {
  struct Case {
    const char* prompt;
    std::vector<std::string> types;
    // The full list in order; with no types there is no filter argument at all, not an empty one.
    // The prompt "--help" stays behind "--title=", where it cannot be taken for an option.
    std::vector<std::string> args;
  } cases[] = {
      {"", {}, {"--file-selection", "--title=Select a file"}},
      {"Select Data Directory", {}, {"--file-selection", "--title=Select Data Directory"}},
      {"Select Logo Image",
       {"png", "jpg", "jpeg"},
       {"--file-selection", "--title=Select Logo Image", "--file-filter=png jpg jpeg | *.png *.jpg *.jpeg"}},
      {"--help", {"wav"}, {"--file-selection", "--title=--help", "--file-filter=wav | *.wav"}},
  };
  for (const auto& c : cases) {
    process::Command command = ZenityChooser(c.prompt, c.types);
    EXPECT_EQ(command.program, "zenity");
    EXPECT_EQ(command.args, c.args) << c.prompt;
  }
}

// The folder forms: prompt as data, and zenity's directory selection.
TEST(FileChooserTest, FolderForms) {
  EXPECT_EQ(ChooseFolderScript(""), "set f to choose folder with prompt \"Select a folder\"\nreturn POSIX path of f");
  // The quotes in the prompt are escaped as in the file form, since both go through the same
  // literal builder.
  EXPECT_EQ(ChooseFolderScript(R"(Pick "it")"), "set f to choose folder with prompt \"Pick \\\"it\\\"\"\nreturn POSIX path of f");
  EXPECT_THAT(OsascriptFolderChooser("Select Data Directory").args,
              ElementsAre("-e", ChooseFolderScript("Select Data Directory")));
  process::Command zenity = ZenityFolderChooser("--help");
  EXPECT_EQ(zenity.program, "zenity");
  // "--directory" is what turns the file selection into a folder selection.
  EXPECT_THAT(zenity.args, ElementsAre("--file-selection", "--directory", "--title=--help"));
}

}  // namespace
}  // namespace qb::platform
