/*
 * Checks both file readers against small files written to a temporary folder, then the cached
 * version against the real machine. The reader tests are tables of file content and expected text,
 * and each ends with a missing file, which must read as empty. The cache test depends on the host
 * and is skipped where /etc/os-release does not exist.
 */
#include "internal/modules/connect/system_version.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/testsupport/testsupport.h"

namespace qb::connect {
namespace {

// Wraps the pairs in the XML header, plist and dict, so the scanner also has to pass over markup
// that holds no keys.
std::string Plist(const std::string& pairs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + pairs +
         "</dict>\n</plist>\n";
}

TEST(SystemVersionTest, ThePropertyListGivesNameVersionAndBuild) {
  struct Case {
    std::string pairs;
    std::string version;
  };
  const Case cases[] = {
      {"\t<key>ProductBuildVersion</key>\n\t<string>23F79</string>\n\t<key>ProductName</key>\n\t<string>macOS</"
       "string>\n"
       "\t<key>ProductUserVisibleVersion</key>\n\t<string>14.5</string>\n\t<key>ProductVersion</key>\n"
       "\t<string>14.5.0</string>\n",
       "macOS 14.5 (build 23F79)"},
      // Without a name or a visible version: "macOS", the version, the build.
      {"<key>ProductVersion</key><string>13.1</string><key>ProductBuildVersion</key><string>22C65</string>",
       "macOS 13.1 (build 22C65)"},
      {"<key>ProductName</key><string> Mac OS X </string>", "Mac OS X"},
      // A later key wins; an empty visible version falls back.
      {"<key>ProductVersion</key><string>1</string><key>ProductVersion</key><string>2</string>"
       "<key>ProductUserVisibleVersion</key><string> </string>",
       "macOS 2"},
      // A key without a string value, and a build alone, give nothing.
      {"<key>ProductVersion</key><integer>14</integer><key>ProductBuildVersion</key><string>23F79</string>", ""},
      {"", ""},
      {"<key>ProductName</key><string>" + std::string(200, 'x') + "</string>", std::string(120, 'x')},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    // Each case overwrites the same file, which works because ReadPlistSystemVersion keeps nothing
    // between calls.
    testsupport::WriteFile(dir.path() / "SystemVersion.plist", Plist(c.pairs));
    EXPECT_EQ(ReadPlistSystemVersion(dir.File("SystemVersion.plist")), c.version) << c.pairs;
  }
  EXPECT_EQ(ReadPlistSystemVersion(dir.File("missing.plist")), "");
}

TEST(SystemVersionTest, OSReleaseGivesItsPrettyName) {
  struct Case {
    std::string text;
    std::string version;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
      {"PRETTY_NAME=Alpine\n", "Alpine"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"NAME=Debian\n# PRETTY_NAME=commented\n", ""},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    testsupport::WriteFile(dir.path() / "os-release", c.text);
    // The commented-out case reads as empty because a line has to begin with the key itself, and
    // that one begins with "#".
    EXPECT_EQ(ReadOSReleaseSystemVersion(dir.File("os-release")), c.version) << c.text;
  }
  EXPECT_EQ(ReadOSReleaseSystemVersion(dir.File("missing")), "");
}

TEST(SystemVersionTest, ThisMachinesVersionIsReadOnceAndKept) {
  if (!std::filesystem::exists("/etc/os-release")) GTEST_SKIP() << "no /etc/os-release here";
  const std::string version = SystemVersion();
  EXPECT_EQ(version, ReadOSReleaseSystemVersion("/etc/os-release"));
  EXPECT_FALSE(version.empty());
  // Holds only after the SystemVersion call above, which raises the flag that SystemVersionIfRead
  // checks.
  EXPECT_EQ(SystemVersionIfRead(), version);
}

}  // namespace
}  // namespace qb::connect
