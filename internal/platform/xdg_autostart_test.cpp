/*
 * Drives the autostart entry against a temporary home folder, so enabling, disabling and failing
 * touch real files. The fixture points HOME at that folder and clears the variables that would
 * move the entry or change its label. Most tests then check both what the manager reports and what
 * lies on disk. The last test needs no files and checks only the text of the entry.
 */
#include "internal/platform/xdg_autostart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/platform/desktop_entry.h"
#include "internal/testsupport/testsupport.h"

namespace qb::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class XdgAutoStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("HOME", home_.path().string());
    env_.Unset("XDG_CONFIG_HOME");
    env_.Unset("QUARN_BRENK_PROFILE");
  }
  // Where an entry lands while XDG_CONFIG_HOME is unset; tests that set it must build the path
  // themselves.
  fs::path EntryPath(const std::string& label) const {
    return home_.path() / ".config" / "autostart" / (label + ".desktop");
  }

  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
};

TEST_F(XdgAutoStartTest, EnableDisableCycle) {
  XdgAutoStart autostart("com.quarnbrenk.runtime");
  // Compared with false rather than tested for truth, because a result is itself false when the
  // check failed.
  EXPECT_EQ(autostart.IsEnabled(), false);
  EXPECT_TRUE(autostart.Disable());  // nothing there yet

  ASSERT_TRUE(autostart.Enable());
  EXPECT_EQ(autostart.IsEnabled(), true);
  // Enable registers the running program, which here is the test binary, so the expected path
  // comes from the kernel's link.
  std::string executable = fs::read_symlink("/proc/self/exe").string();
  ASSERT_THAT(executable, StartsWith("/"));
  std::string entry = testsupport::ReadFile(EntryPath("com.quarnbrenk.runtime"));
  EXPECT_EQ(entry, AutostartDesktopEntry("com.quarnbrenk.runtime", executable));
  // Holds only while the test binary's path has nothing to quote or escape, such as a space or a
  // percent sign.
  EXPECT_THAT(entry, HasSubstr("\nExec=" + executable + "\n"));

  // Enabling over an existing file must replace its content, not take its presence as done.
  testsupport::WriteFile(EntryPath("com.quarnbrenk.runtime"), "stale");
  ASSERT_TRUE(autostart.Enable());
  EXPECT_EQ(testsupport::ReadFile(EntryPath("com.quarnbrenk.runtime")), entry);

  EXPECT_TRUE(autostart.Disable());
  EXPECT_EQ(autostart.IsEnabled(), false);
  EXPECT_TRUE(autostart.Disable());
}

TEST_F(XdgAutoStartTest, EachProfileHasItsOwnEntry) {
  EXPECT_EQ(AutostartLabel(), "com.quarnbrenk.runtime");
  XdgAutoStart production(AutostartLabel());
  ASSERT_TRUE(production.Enable());
  std::string production_entry = testsupport::ReadFile(EntryPath("com.quarnbrenk.runtime"));

  // The production object keeps the label it was built with, so the changed profile affects only
  // labels read from here on.
  env_.Set("QUARN_BRENK_PROFILE", "dev");
  ASSERT_EQ(AutostartLabel(), "com.quarnbrenk.runtime.dev");
  XdgAutoStart dev(AutostartLabel());
  EXPECT_EQ(dev.IsEnabled(), false);
  ASSERT_TRUE(dev.Enable());
  EXPECT_TRUE(fs::exists(EntryPath("com.quarnbrenk.runtime.dev")));
  ASSERT_TRUE(dev.Disable());
  // Removing one profile's entry must leave the other's bytes as they were.
  EXPECT_EQ(testsupport::ReadFile(EntryPath("com.quarnbrenk.runtime")), production_entry);
  EXPECT_EQ(production.IsEnabled(), true);
}

TEST_F(XdgAutoStartTest, FactoryKeepsTheLabelOfProcessStart) {
  std::string start_label = AutostartLabel();  // the environment is as it was at start
  // The profile changes before the factory runs, so a factory that read it at that point would
  // write the later entry, which the last check rules out.
  env_.Set("QUARN_BRENK_PROFILE", "later");
  auto autostart = NewAutoStartManager();
  ASSERT_TRUE(autostart->Enable());
  EXPECT_TRUE(fs::exists(EntryPath(start_label)));
  EXPECT_FALSE(fs::exists(EntryPath(AutostartLabel())));
}

TEST_F(XdgAutoStartTest, FollowsAnAbsoluteConfigHome) {
  testsupport::TempDir config;
  env_.Set("XDG_CONFIG_HOME", config.path().string());
  XdgAutoStart autostart("com.quarnbrenk.runtime");
  ASSERT_TRUE(autostart.Enable());
  EXPECT_TRUE(fs::exists(config.path() / "autostart" / "com.quarnbrenk.runtime.desktop"));

  // The same object now writes elsewhere, so the folder is worked out at each call, not in the
  // constructor. A relative value is ignored and the entry goes under HOME.
  env_.Set("XDG_CONFIG_HOME", "relative/config");
  ASSERT_TRUE(autostart.Enable());
  EXPECT_TRUE(fs::exists(EntryPath("com.quarnbrenk.runtime")));
}

TEST_F(XdgAutoStartTest, ReportsFailuresToReachTheFolder) {
  // With a plain file in the way, the lookup fails for another reason than a missing entry, so
  // IsEnabled must give an error instead of false.
  testsupport::WriteFile(home_.path() / ".config", "a file where the folder should be");
  XdgAutoStart autostart("com.quarnbrenk.runtime");
  auto enabled = autostart.IsEnabled();
  ASSERT_FALSE(enabled);
  EXPECT_THAT(enabled.error().Message(), StartsWith("stat " + EntryPath("com.quarnbrenk.runtime").string() + ": "));
  auto enable = autostart.Enable();
  ASSERT_FALSE(enable);
  EXPECT_EQ(enable.error().Message(),
            "create autostart dir: mkdir " + (home_.path() / ".config").string() + ": not a directory");
  auto disable = autostart.Disable();
  ASSERT_FALSE(disable);
  EXPECT_THAT(disable.error().Message(), StartsWith("remove "));
}

TEST(DesktopEntryTest, ExecIsQuotedAndEscaped) {
  EXPECT_EQ(AutostartDesktopEntry("com.quarnbrenk.runtime", "/usr/bin/quarn-brenk"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=com.quarnbrenk.runtime\n"
            "Exec=/usr/bin/quarn-brenk\n"
            "Terminal=false\n");
  // Two layers of escaping meet in the last case. Quoting puts one backslash before a quote,
  // dollar, backtick or backslash, then the entry's string rules double each backslash. A dollar
  // thus gets two in front, and a single backslash ends up as four. A percent sign is doubled
  // because it would start a field code, and needs no quotes.
  struct Case {
    const char* executable;
    const char* exec_line;
  } cases[] = {
      {"/opt/Quarn Brenk/qb", R"(Exec="/opt/Quarn Brenk/qb")"},
      {"/opt/100%/qb", "Exec=/opt/100%%/qb"},
      {R"(/opt/a"b$c`d\e/qb)", R"(Exec="/opt/a\\"b\\$c\\`d\\\\e/qb")"},
  };
  for (const auto& c : cases) {
    // The newlines on both sides make this match the whole line, so needless quotes or trailing
    // text fail too.
    EXPECT_THAT(AutostartDesktopEntry("x", c.executable), HasSubstr(std::string("\n") + c.exec_line + "\n"))
        << c.executable;
  }
}

}  // namespace
}  // namespace qb::platform
