/*
 * Fills a fixed property list with a label and one program path, both escaped as XML element text
 * first.
 */
#include "internal/platform/launch_agent.h"

#include <fmt/format.h>

namespace qb::platform {
namespace {

// Element text: a path may hold "&" or "<", which would otherwise break the file.
std::string XmlText(std::string_view text) {
  std::string escaped;
  // One pass over the input, so the ampersand that begins an entity just written is not escaped
  // again. Quotes pass unchanged, which element text allows but an attribute value would not.
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

// The path is one array element, so spaces in it do not split it into arguments.
std::string LaunchAgentPlist(std::string_view label, std::string_view executable) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "    <key>Label</key>\n"
      "    <string>{}</string>\n"
      "    <key>ProgramArguments</key>\n"
      "    <array>\n"
      "        <string>{}</string>\n"
      "    </array>\n"
      "    <key>RunAtLoad</key>\n"
      "    <true/>\n"
      "    <key>KeepAlive</key>\n"
      "    <false/>\n"
      "</dict>\n"
      "</plist>",
      XmlText(label), XmlText(executable));
}

}  // namespace qb::platform
