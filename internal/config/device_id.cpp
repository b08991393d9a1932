#include "internal/config/device_id.h"

#include <string_view>

#include <re2/re2.h>

#include "internal/config/file_io.h"
#include "internal/config/rewrite.h"

namespace qb::config {
namespace {

const RE2& DeviceIDLine() {
  // Latin-1 so that any bytes of a damaged file are matched as they are.
  static const RE2 pattern = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return RE2(R"re((?m)^[ \t]*device_id[ \t]*=[ \t]*"([A-Z0-9]{26})")re", options);
  }();
  return pattern;
}

constexpr std::string_view kEmptyDeviceID = R"(device_id = "")";

}  // namespace

std::string extractDeviceID(const std::string& path) {
  auto text = ReadFile(path);
  if (!text) return "";
  std::string id;
  return RE2::PartialMatch(*text, DeviceIDLine(), &id) ? id : "";
}

Result<bool> writeDeviceID(const std::string& path, const std::string& id) {
  auto text = ReadFile(path);
  if (!text) return Fail(text.error());
  auto at = text->find(kEmptyDeviceID);
  if (at == std::string::npos) return false;
  text->replace(at, kEmptyDeviceID.size(), "device_id = \"" + id + "\"");
  if (auto written = writeConfigText(path, *text); !written) return Fail(written.error());
  return true;
}

}  // namespace qb::config
