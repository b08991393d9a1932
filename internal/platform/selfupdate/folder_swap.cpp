/*
 * Exchanges folders by renames alone, so no file content is copied and the staged folder appears
 * under its final name in one step.
 */
#include "internal/platform/selfupdate/folder_swap.h"

#include <fmt/format.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qb::selfupdate {
namespace {

[[nodiscard]] Status Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return Ok();
  return Fail(fmt::format("rename {} {}: {}", from, to, std::strerror(errno)));
}

}  // namespace

[[nodiscard]] Status SwapIntoPlace(const std::string& staged, const std::string& installed, const std::string& aside) {
  std::error_code error;
  // symlink_status does not follow links, so even a dangling link counts as installed and is
  // itself moved aside.
  bool had_installed = std::filesystem::symlink_status(installed, error).type() != std::filesystem::file_type::not_found;
  if (had_installed) {
    // Nothing has moved yet when this fails, so there is nothing to undo.
    if (auto s = Rename(installed, aside); !s) return FailWrap(s.error(), "move installed program aside");
  }
  if (auto s = Rename(staged, installed); !s) {
    if (had_installed) {
      if (auto back = Rename(aside, installed); !back) {
        return Fail(fmt::format("move new program into place: {} (restoring the previous one failed: {})",
                                s.error().Message(), back.error().Message()));
      }
    }
    return FailWrap(s.error(), "move new program into place");
  }
  return Ok();
}

}  // namespace qb::selfupdate
