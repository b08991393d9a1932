/*
 * Works out where the default logo's copy lives, tells that copy from other files, and clears the
 * setting. LogoCopyPath and IsOwnLogoCopy have to agree on folder and stem, since ClearLogo
 * deletes what the second one accepts.
 */
#include "internal/ui/panels/settings/logo_copy.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qb::settings {
namespace {

constexpr std::string_view kLogoStem = "default_logo";
constexpr std::string_view kNoExtension = ".png";

std::filesystem::path ConfigFolder(std::string_view configFilePath) {
  return std::filesystem::path(configFilePath).parent_path().lexically_normal();
}

}  // namespace

std::string LogoCopyPath(std::string_view configFilePath, std::string_view chosen) {
  // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole text is the name.
  const std::string_view name = chosen.substr(chosen.find_last_of('/') + 1);
  const auto dot = name.find_last_of('.');
  std::string extension(dot == std::string_view::npos ? kNoExtension : name.substr(dot));
  // tolower needs an unsigned char value; a negative char would be undefined behaviour.
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return (ConfigFolder(configFilePath) / (std::string(kLogoStem) + extension)).string();
}

bool IsOwnLogoCopy(std::string_view configFilePath, std::string_view logoPath) {
  const std::filesystem::path logo = std::filesystem::path(logoPath).lexically_normal();
  const std::string name = logo.filename().string();
  // default_logo.png passes; a bare default_logo and default_logo.old.png do not, so ClearLogo
  // leaves them on disk.
  return logo.parent_path() == ConfigFolder(configFilePath) && name.size() > kLogoStem.size() + 1 &&
         name.starts_with(kLogoStem) && name[kLogoStem.size()] == '.' &&
         name.find('.', kLogoStem.size() + 1) == std::string::npos;
}

Status ClearLogo(config::WritableProvider& cfg) {
  const std::string current = cfg.GetString("print.default_logo");
  if (IsOwnLogoCopy(cfg.ConfigFilePath(), current)) {
    std::error_code ignored;
    std::filesystem::remove(current, ignored);
  }
  return cfg.Set("print.default_logo", std::string());
}

}  // namespace qb::settings
