/*
 * Checks which commands the desktop object issues for opening URLs, paths and dialogs, and how it
 * reads a chooser's outcome. Most tests pass NewDesktop a launcher that records commands and hands
 * back a prepared reply, so nothing is started on the machine. Opening arrives at the launcher's
 * Start and dialogs at its Run, which is why the two are recorded apart. The last test swaps in
 * the real process launcher and puts a shell script in zenity's place.
 */
#include "internal/platform/desktop.h"

#include <sys/stat.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/platform/file_chooser.h"
#include "internal/testsupport/testsupport.h"

namespace qb::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records every command instead of starting it; Run answers with `reply`.
class RecordingLauncher final : public Launcher {
 public:
  Status Start(const process::Command& command) override {
    started.push_back(command);
    return Ok();
  }
  Result<process::Output> Run(const process::Command& command) override {
    ran.push_back(command);
    return reply;
  }

  std::vector<process::Command> started;
  std::vector<process::Command> ran;
  // Run returns a copy, so one reply serves every later Run until a test assigns another.
  Result<process::Output> reply = process::Output{};
};

// An ordinary exit, hence signal 0; the killed case below spells out its Output instead, with exit
// code -1 and the signal set.
process::Output Exited(int code, std::string out = "") { return {.exit_code = code, .signal = 0, .combined = out}; }

TEST(DesktopTest, OpensOnlyWebURLsAndAbsolutePaths) {
  struct Case {
    // A std::string because a value may hold a NUL: "/tmp/a\0b" is built with its length, 8, as it
    // would otherwise end at "/tmp/a" and be a plain absolute path.
    std::string value;
    bool is_url;
    bool accepted;
  } cases[] = {
      {"https://till.example.com/orders?id=7#top", true, true},
      {"http://localhost:8080", true, true},
      {"HTTPS://EXAMPLE.COM", true, true},
      {"file:///etc/passwd", true, false},
      {"javascript:alert(1)", true, false},
      {"-x", true, false},
      {"--help", true, false},
      {"https://", true, false},
      {"https:///path", true, false},
      {"https://a.example/x y", true, false},
      {"www.example.com", true, false},
      {"", true, false},
      {"/home/till/Exports", false, true},
      {"/tmp/label 1.pdf", false, true},
      {"-x", false, false},
      {"Exports/orders.csv", false, false},
      {"./orders.csv", false, false},
      {"https://example.com", false, false},
      {std::string("/tmp/a\0b", 8), false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    // A fresh launcher for each case, so the recorded commands are those of this value alone.
    auto launcher = std::make_shared<RecordingLauncher>();
    auto desktop = NewDesktop(launcher, XdgCommands());
    Status status = c.is_url ? desktop->OpenURL(c.value) : desktop->OpenPath(c.value);
    EXPECT_EQ(status.has_value(), c.accepted) << (c.is_url ? "url " : "path ") << c.value;
    if (c.accepted) {
      // Stops the test here if nothing was started, since the next lines index the first command.
      ASSERT_EQ(launcher->started.size(), 1u);
      EXPECT_EQ(launcher->started[0].program, "xdg-open");
      // The value must arrive unchanged as the single argument: "/tmp/label 1.pdf" is not split at
      // its space.
      EXPECT_THAT(launcher->started[0].args, ElementsAre(c.value));
    } else {
      // A refusal has to come before the launcher is reached, not from the opener failing
      // afterwards.
      EXPECT_THAT(launcher->started, IsEmpty()) << c.value;
      EXPECT_THAT(status.error().Message(), HasSubstr("refuse to open"));
    }
  }
}

TEST(DesktopTest, DarwinFormUsesOpenAndOsascript) {
  auto launcher = std::make_shared<RecordingLauncher>();
  auto desktop = NewDesktop(launcher, DarwinCommands());
  ASSERT_TRUE(desktop->OpenURL("https://example.com"));
  ASSERT_EQ(launcher->started.size(), 1u);
  EXPECT_EQ(launcher->started[0].program, "open");
  EXPECT_THAT(launcher->started[0].args, ElementsAre("https://example.com"));

  // The chooser's output ends in a newline, which must not become part of the returned path.
  launcher->reply = Exited(0, "/Users/till/Pictures/logo.png\n");
  EXPECT_EQ(*desktop->OpenFileDialog("Select Logo Image", {"png"}), "/Users/till/Pictures/logo.png");
  ASSERT_EQ(launcher->ran.size(), 1u);
  EXPECT_EQ(launcher->ran[0].program, "osascript");
  // Compares with the chooser's own builder, so the wording of the script is pinned down in that
  // builder's tests and not again here.
  EXPECT_EQ(launcher->ran[0].args, OsascriptChooser("Select Logo Image", {"png"}).args);
}

// Exit code 1 counts as a cancelled dialog and gives an empty path without an error. Other
// non-zero codes, a signal and a failed start give an error that begins with the program's name.
// On success the blanks around the output are trimmed and those inside kept, so "  /home/till/a
// b.wav \n" gives "/home/till/a b.wav".
TEST(DesktopTest, FileDialogOutcomes) {
  struct Case {
    DesktopCommands commands;
    Result<process::Output> reply;
    Result<std::string> chosen;
  } cases[] = {
      {XdgCommands(), Exited(0, "  /home/till/a b.wav \n"), "/home/till/a b.wav"},
      {XdgCommands(), Exited(0, "\n"), ""},
      {XdgCommands(), Exited(1), ""},  // cancelled
      {DarwinCommands(), Exited(1, "execution error: User canceled. (-128)"), ""},
      {XdgCommands(), Exited(5), Fail("zenity: exit status 5")},
      {DarwinCommands(), Exited(2), Fail("osascript: exit status 2")},
      {DarwinCommands(), process::Output{.exit_code = -1, .signal = SIGKILL, .combined = ""},
       Fail("osascript: signal: Killed")},
      {DarwinCommands(), Fail("exec osascript: No such file or directory"),
       Fail("osascript: exec osascript: No such file or directory")},
  };
  for (auto& c : cases) {
    auto launcher = std::make_shared<RecordingLauncher>();
    launcher->reply = c.reply;
    auto chosen = NewDesktop(launcher, c.commands)->OpenFileDialog("Select Sound File", {"wav", "mp3"});
    // In the failure message -2 marks a reply that is itself an error and so has no exit code; -1
    // is already used by the killed case.
    EXPECT_EQ(chosen, c.chosen) << c.commands.opener << " " << (c.reply ? c.reply->exit_code : -2);
    // The folder form reads its chooser's outcome the same way.
    launcher->reply = c.reply;
    EXPECT_EQ(NewDesktop(launcher, c.commands)->OpenFolderDialog("Select Data Directory"), c.chosen);
    // The file dialog above ran through the same launcher, so the folder command is the last one
    // recorded.
    EXPECT_EQ(launcher->ran.back().args, c.commands.folderChooser("Select Data Directory").args);
  }
}

// The real launcher with a stand-in zenity first in PATH: the arguments reach
// the program one by one, and its exit status decides the outcome.
TEST(DesktopTest, RealLauncherRunsTheChooser) {
  testsupport::TempDir bin;
  testsupport::ScopedEnv env;
  // The temporary folder comes first so that its script is found before an installed zenity.
  env.Set("PATH", bin.path().string() + ":/usr/bin:/bin");
  // Puts a new script body in place between calls; the chmod is needed because the launcher can
  // only execute a file with its execute bit set.
  auto install = [&](const std::string& body) {
    auto script = bin.path() / "zenity";
    testsupport::WriteFile(script, "#!/bin/sh\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
  };
  auto desktop = NewDesktop(NewProcessLauncher(), XdgCommands());

  // printf repeats its format for each argument, so every argument ends in a bar and one with
  // spaces still shows as one. The line echoed to stderr must not turn up in the chosen path.
  install(R"(printf '%s|' "$@"; echo noise >&2)");
  EXPECT_EQ(*desktop->OpenFileDialog("Select Logo Image", {"png", "jpg"}),
            "--file-selection|--title=Select Logo Image|--file-filter=png jpg | *.png *.jpg|");
  install("exit 1");
  EXPECT_EQ(*desktop->OpenFileDialog("", {}), "");
  install("exit 3");
  EXPECT_EQ(desktop->OpenFileDialog("", {}).error().Message(), "zenity: exit status 3");
}

}  // namespace
}  // namespace qb::platform
