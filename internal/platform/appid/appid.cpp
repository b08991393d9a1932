/*
 * Turns the profile variable in the environment into a short lower-case name and derives the slug,
 * the folder name and the data folder from it. Slug and Dir each go through Profile, and DataDir
 * joins HomeDir with Dir, so one environment value decides them together and nothing is cached
 * between calls.
 */
#include "internal/platform/appid/appid.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "internal/base/text.h"

namespace qb::appid {
namespace {

constexpr std::size_t kMaxProfileBytes = 24;

bool IsProfileChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::string NormaliseProfile(const std::string& raw) {
  std::string trimmed(TrimSpace(raw));
  std::string dashed;
  bool in_run = false;
  for (char c : trimmed) {
    const char lower = AsciiLower(c);
    if (IsProfileChar(lower)) {
      dashed.push_back(lower);
      in_run = false;
    } else if (!in_run) {
      // A dash in the input is a profile character itself, so it is kept and ends the run: "a - b"
      // gives "a---b".
      dashed.push_back('-');
      in_run = true;
    }
  }
  auto first = dashed.find_first_not_of('-');
  // Nothing but dashes, or empty input, counts as no profile.
  if (first == std::string::npos) return "";
  auto last = dashed.find_last_not_of('-');
  return dashed.substr(first, last - first + 1).substr(0, kMaxProfileBytes);
}

std::string Profile() {
  const char* raw = std::getenv("QUARN_BRENK_PROFILE");
  return raw ? NormaliseProfile(raw) : "";
}

std::string Slug() {
  std::string profile = Profile();
  return profile.empty() ? "quarn-brenk" : "quarn-brenk-" + profile;
}

std::string Dir() {
  std::string profile = Profile();
  return profile.empty() ? "QuarnBrenk" : "QuarnBrenk-" + profile;
}

std::string HomeDir() {
  // An empty HOME is treated like an unset one.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

std::string DataDir() {
  return (std::filesystem::path(HomeDir()) / "Library" / "Application Support" / Dir()).string();
}

}  // namespace qb::appid
