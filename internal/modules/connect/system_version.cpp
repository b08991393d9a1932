/*
 * Builds a one-line operating system name and version from a system file and keeps it for the life
 * of the process. Apple platforms read a property list, others an os-release file, and both
 * readers pass their text through Finish, which trims it and caps its length. SystemVersion does
 * the read under a once_flag and then raises an atomic flag. SystemVersionIfRead looks at that
 * flag alone, so it returns empty instead of blocking while a read is under way.
 */
#include "internal/modules/connect/system_version.h"

#include <atomic>
#include <map>
#include <mutex>

#include "internal/fsx/files.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::connect {
namespace {

// Trims before cutting, so blanks around the text don't use up the byte limit.
std::string Finish(std::string_view version) {
  return std::string(utf8::CutToBytes(utf8::TrimWhiteSpace(version), kMaxVersionBytes));
}

// Every "<key>K</key> <string>V</string>" pair, a later key replacing an
// earlier one.
std::map<std::string, std::string, std::less<>> PlistStrings(std::string_view plist) {
  constexpr std::string_view kKeyOpen = "<key>", kKeyClose = "</key>", kStringOpen = "<string>",
                             kStringClose = "</string>";
  std::map<std::string, std::string, std::less<>> pairs;
  // The search resumes one byte past the last "<key>", not past a whole pair, so a key skipped by
  // a `continue` below never hides the one after it.
  for (auto at = plist.find(kKeyOpen); at != std::string_view::npos; at = plist.find(kKeyOpen, at + 1)) {
    std::string_view rest = plist.substr(at + kKeyOpen.size());
    const auto key_end = rest.find('<');
    if (key_end == 0 || key_end == std::string_view::npos || !rest.substr(key_end).starts_with(kKeyClose)) continue;
    const std::string_view key = rest.substr(0, key_end);
    rest.remove_prefix(key_end + kKeyClose.size());
    // Only white space may separate a key from its string. In
    // "<key>A</key><integer>1</integer><key>B</key><string>x</string>", A is dropped and doesn't
    // borrow B's value.
    const auto value_start = rest.find_first_not_of(" \t\r\n\f\v");
    if (value_start == std::string_view::npos || !rest.substr(value_start).starts_with(kStringOpen)) continue;
    rest.remove_prefix(value_start + kStringOpen.size());
    const auto value_end = rest.find('<');
    if (value_end == std::string_view::npos || !rest.substr(value_end).starts_with(kStringClose)) continue;
    pairs.insert_or_assign(std::string(key), std::string(utf8::TrimWhiteSpace(rest.substr(0, value_end))));
  }
  return pairs;
}

// An os-release value: quoted with " or ' (backslash escapes inside double
// quotes), or bare.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  value = value.substr(1, value.size() - 2);
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash is dropped and the character after it kept as it is, so \" becomes a plain
    // quote. A backslash at the very end has nothing to escape and stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

std::string ReadSystemVersion() {
#if defined(__APPLE__)
  return ReadPlistSystemVersion("/System/Library/CoreServices/SystemVersion.plist");
#else
  const std::string version = ReadOSReleaseSystemVersion("/etc/os-release");
  // The second path is also tried when the first file exists but gives no PRETTY_NAME.
  return version.empty() ? ReadOSReleaseSystemVersion("/usr/lib/os-release") : version;
#endif
}

struct CachedVersion {
  std::once_flag once;
  std::string value;               // written once, before `ready`
  std::atomic<bool> ready{false};  // publishes `value`
};

CachedVersion& Cache() {
  static CachedVersion cache;
  return cache;
}

}  // namespace

std::string ReadPlistSystemVersion(const std::string& path) {
  auto plist = fsx::ReadFile(path);
  if (!plist) return {};
  const auto pairs = PlistStrings(*plist);
  const auto get = [&](std::string_view key) {
    auto found = pairs.find(key);
    return found == pairs.end() ? std::string() : found->second;
  };
  const std::string name = get("ProductName"), build = get("ProductBuildVersion");
  std::string version = get("ProductUserVisibleVersion");
  if (version.empty()) version = get("ProductVersion");
  // A build number alone doesn't identify a system, so it yields nothing.
  if (name.empty() && version.empty()) return {};
  std::string result = name.empty() ? "macOS" : name;
  if (!version.empty()) result += " " + version;
  if (!build.empty()) result += " (build " + build + ")";
  return Finish(result);
}

std::string ReadOSReleaseSystemVersion(const std::string& path) {
  auto text = fsx::ReadFile(path);
  if (!text) return {};
  std::string_view os_release = *text;
  std::string pretty;
  while (!os_release.empty()) {
    const auto end = os_release.find('\n');
    const std::string_view line = utf8::TrimWhiteSpace(os_release.substr(0, end));
    // A last line without a newline has `end` at npos: the substr above took all that was left,
    // and the empty view set here ends the loop.
    os_release = end == std::string_view::npos ? std::string_view() : os_release.substr(end + 1);
    constexpr std::string_view kKey = "PRETTY_NAME=";
    if (line.starts_with(kKey)) pretty = Unquote(line.substr(kKey.size()));
  }
  return Finish(pretty);
}

// Concurrent first callers wait in call_once until the value is there. An empty result from
// unreadable files is kept too and not retried.
std::string SystemVersion() {
  CachedVersion& cache = Cache();
  std::call_once(cache.once, [&] {
    cache.value = ReadSystemVersion();
    cache.ready.store(true, std::memory_order_release);
  });
  return cache.value;
}

std::string SystemVersionIfRead() {
  CachedVersion& cache = Cache();
  // The acquire load pairs with the release store in SystemVersion: seeing true guarantees that
  // the finished string is visible, so it can be read without a lock.
  return cache.ready.load(std::memory_order_acquire) ? cache.value : std::string();
}

}  // namespace qb::connect
