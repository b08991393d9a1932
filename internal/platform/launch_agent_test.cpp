/*
 * Checks the launch agent property list twice: once as a whole, byte for byte, and once for the
 * escaping of its path.
 */
#include "internal/platform/launch_agent.h"

#include <gtest/gtest.h>

namespace qb::platform {
namespace {

TEST(LaunchAgentTest, PropertyListIsExact) {
  // The path holds a space, which must reach the list unquoted and within one string element. The
  // comparison also pins the missing newline at the end.
  EXPECT_EQ(LaunchAgentPlist("com.quarnbrenk.runtime.dev", "/Applications/Quarn Brenk.app/Contents/MacOS/quarn-brenk"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "    <key>Label</key>\n"
            "    <string>com.quarnbrenk.runtime.dev</string>\n"
            "    <key>ProgramArguments</key>\n"
            "    <array>\n"
            "        <string>/Applications/Quarn Brenk.app/Contents/MacOS/quarn-brenk</string>\n"
            "    </array>\n"
            "    <key>RunAtLoad</key>\n"
            "    <true/>\n"
            "    <key>KeepAlive</key>\n"
            "    <false/>\n"
            "</dict>\n"
            "</plist>");
}

TEST(LaunchAgentTest, MarkupInThePathStaysText) {
  std::string plist = LaunchAgentPlist("com.quarnbrenk.runtime", "/opt/a&b/<x>/qb");
  // The search covers the whole line with its indentation and tags, so a path escaped twice or
  // only in part is not found.
  EXPECT_NE(plist.find("        <string>/opt/a&amp;b/&lt;x&gt;/qb</string>\n"), std::string::npos) << plist;
}

}  // namespace
}  // namespace qb::platform
