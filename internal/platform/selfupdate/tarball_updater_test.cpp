/*
 * Runs the tarball updater against real folders and real archives in a temporary directory, with
 * only the process start and exit replaced. The fixture lays out an old installation, packs
 * archives with the system's tar and builds updaters whose control and hooks write to one shared
 * journal. The tests then compare the folder contents, the entries left beside the installation
 * and the order of the journal, so they cover both what was installed and when the lock was
 * released.
 */
#include "internal/platform/selfupdate/tarball_updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/testsupport/testsupport.h"

namespace qb::selfupdate {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets a fresh fixture, but calls of Apply within one test share the installed folder
// and the journal.
class TarballSelfUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(installed_);
    testsupport::WriteFile(installed_ / kProgramName, "old program");
    // This file is in no archive, so its absence after an update shows that the folder was
    // replaced and not merged.
    testsupport::WriteFile(installed_ / "old-only.txt", "left from the old release");
  }

  // A .tar.gz of `tree` (relative path -> content) made with the system's tar.
  std::string Archive(const std::map<std::string, std::string>& tree, const std::string& name = "update.tar.gz") {
    fs::path source = dir_.path() / "source";
    // Cleared on each call, or files of an earlier archive would slip into the next:
    // "other/quarn-brenk" would be packed again along with "quarn-brenk/README".
    fs::remove_all(source);
    fs::create_directories(source);
    for (const auto& [path, content] : tree) {
      fs::create_directories((source / path).parent_path());
      testsupport::WriteFile(source / path, content);
    }
    std::string archive = (dir_.path() / name).string();
    auto packed = process::Run(Context::Background(),
                               {.program = "tar", .args = {"-czf", archive, "-C", source.string(), "."}});
    EXPECT_TRUE(packed && packed->Success()) << (packed ? packed->combined : packed.error().Message());
    return archive;
  }

  TarballSelfUpdater Updater(std::string install_dir = "") {
    ProcessControl control;
    // The lambda reads start_result_ when it is called, so a test can still change the outcome
    // after building the updater.
    control.start = [this](const process::Command& command) {
      journal_.push_back("start " + command.program);
      started_args_ = command.args;
      return start_result_;
    };
    // Unlike the real exit this one returns, which lets Apply come back with Ok and the test go
    // on.
    control.exit = [this](int status) { journal_.push_back("exit " + std::to_string(status)); };
    // An empty folder would make the updater look beside the running executable, which here is the
    // test binary.
    if (install_dir.empty()) install_dir = installed_.string();
    return TarballSelfUpdater({.install_dir = install_dir, .control = std::move(control)});
  }
  Relaunch Hook() {
    return {.args = {"-headless", "-no-persist-auth"},
            .before = [this] { journal_.push_back("release lock"); },
            .after_failure = [this] { journal_.push_back("take lock back"); }};
  }

  // Only the installed folder and the archive's own files remain beside it.
  std::vector<std::string> Siblings() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(installed_.parent_path())) names.push_back(entry.path().filename());
    // directory_iterator gives entries in no fixed order, so they are sorted for the comparison.
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
  // Needs dir_ declared above it, since members are initialized in that order. Archives are
  // written to dir_ itself and not to "opt", so Siblings() sees only what the updater leaves
  // there.
  fs::path installed_ = dir_.path() / "opt" / "quarn-brenk";
  std::vector<std::string> journal_;
  std::vector<std::string> started_args_;
  Status start_result_ = Ok();
};

TEST_F(TarballSelfUpdaterTest, SwapsInTheNewFolderAndRelaunchesWithTheSameArguments) {
  std::string archive = Archive({{"quarn-brenk/quarn-brenk", "new program"}, {"quarn-brenk/share/font.ttf", "font"}});
  // With the trailing slash the path has no filename; InstalledFolder drops the slash, and without
  // that the check for the name "quarn-brenk" would refuse the folder.
  auto updater = Updater(installed_.string() + "/");  // as a configured folder may be written
  ASSERT_TRUE(updater.Apply(archive, Hook()));

  EXPECT_EQ(testsupport::ReadFile(installed_ / kProgramName), "new program");
  EXPECT_EQ(testsupport::ReadFile(installed_ / "share" / "font.ttf"), "font");
  EXPECT_FALSE(fs::exists(installed_ / "old-only.txt"));
  EXPECT_THAT(Siblings(), ElementsAre("quarn-brenk"));  // no staging folder, no old copy
  // The order matters: the lock must be free before the new program starts, and the exit comes
  // last.
  EXPECT_THAT(journal_, ElementsAre("release lock", "start " + (installed_ / kProgramName).string(), "exit 0"));
  EXPECT_THAT(started_args_, ElementsAre("-headless", "-no-persist-auth"));
}

// The cases fail at successive stages: tar cannot read the file, the program's folder is absent,
// and the folder is there without the program. All of them come before the swap, so the same
// installation serves every case.
TEST_F(TarballSelfUpdaterTest, KeepsTheInstalledFolderWhenTheArchiveIsUnusable) {
  struct Case {
    std::string archive;
    std::string error;
  } cases[] = {
      {"", "unpack archive: "},
      {Archive({{"other/quarn-brenk", "x"}}, "other.tar.gz"), "program folder \"quarn-brenk\" not found in archive (got err="},
      {Archive({{"quarn-brenk/README", "x"}}, "no-program.tar.gz"), "program \"quarn-brenk\" not found in the program folder"},
  };
  // Bytes that are no gzip at all.
  cases[0].archive = (dir_.path() / "corrupt.tar.gz").string();
  testsupport::WriteFile(cases[0].archive, "this is not a tarball");

  for (const auto& c : cases) {
    auto updater = Updater();
    auto s = updater.Apply(c.archive, Hook());
    ASSERT_FALSE(s) << c.error;
    EXPECT_THAT(s.error().Message(), StartsWith(c.error));
    EXPECT_EQ(testsupport::ReadFile(installed_ / kProgramName), "old program");
    EXPECT_TRUE(fs::exists(installed_ / "old-only.txt"));
    EXPECT_THAT(Siblings(), ElementsAre("quarn-brenk"));
    EXPECT_TRUE(journal_.empty()) << "the lock must be kept when nothing was installed";
  }
}

TEST_F(TarballSelfUpdaterTest, ReportsAMissingArtifactAndAFailedStart) {
  auto updater = Updater();
  auto missing = updater.Apply((dir_.path() / "none.tar.gz").string(), Hook());
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Message(), StartsWith("artifact missing: stat "));
  EXPECT_THAT(missing.error().Message(), HasSubstr("No such file or directory"));

  // From here on the start fails, although the installation before it succeeds.
  start_result_ = Fail(std::string("exec: permission denied"));
  auto failed = updater.Apply(Archive({{"quarn-brenk/quarn-brenk", "new program"}}), Hook());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "relaunch: exec: permission denied");
  // The exact match also shows that the missing artifact ran no hook and that no exit followed the
  // failed start.
  EXPECT_THAT(journal_,
              ElementsAre("release lock", "start " + (installed_ / kProgramName).string(), "take lock back"));
}

TEST_F(TarballSelfUpdaterTest, RefusesAFolderThatIsNotTheProgramsOwn) {
  fs::path shared = dir_.path() / "home" / "bin";  // the program among others
  fs::create_directories(shared);
  testsupport::WriteFile(shared / kProgramName, "old program");
  testsupport::WriteFile(shared / "other-tool", "someone else's");
  fs::path empty = dir_.path() / "srv" / "quarn-brenk";  // the right name, but no program in it
  fs::create_directories(empty);
  testsupport::WriteFile(empty / "notes.txt", "mine");
  struct Case {
    fs::path folder;
    std::string error;
  } cases[] = {
      {shared, "refusing to install into \"" + shared.string() +
                   "\": the program's folder must be its own, named \"quarn-brenk\""},
      {empty, "refusing to install into \"" + empty.string() + "\": it does not hold the program \"quarn-brenk\""},
  };
  // The archive is a good one, so a refusal can only come from the check of the target folder.
  std::string archive = Archive({{"quarn-brenk/quarn-brenk", "new program"}});
  for (const auto& c : cases) {
    auto updater = Updater(c.folder.string());
    auto s = updater.Apply(archive, Hook());
    ASSERT_FALSE(s) << c.folder;
    // "bin" fails on its name although it holds the program; the "quarn-brenk" under "srv" passes
    // on its name and fails because the program is not in it.
    EXPECT_EQ(s.error().Message(), c.error);
    EXPECT_TRUE(journal_.empty());
  }
  EXPECT_EQ(testsupport::ReadFile(shared / kProgramName), "old program");
  EXPECT_EQ(testsupport::ReadFile(shared / "other-tool"), "someone else's");
  EXPECT_EQ(testsupport::ReadFile(empty / "notes.txt"), "mine");
  std::vector<std::string> beside_shared;
  for (const auto& entry : fs::directory_iterator(shared.parent_path())) beside_shared.push_back(entry.path().filename());
  // The folder check comes before the staging folder is made, so a refusal leaves no trace in the
  // parent.
  EXPECT_THAT(beside_shared, ElementsAre("bin")) << "no staging folder was made";
}

}  // namespace
}  // namespace qb::selfupdate
