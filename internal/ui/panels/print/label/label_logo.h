#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

// The logo a label may carry: a file staff upload, or the default one the
// configuration names.
namespace qb::print_panels {

// The path of the default logo file, written by the settings screen.
inline constexpr std::string_view kDefaultLogoKey = "print.default_logo";
// The name shown for the default logo.
inline constexpr std::string_view kDefaultLogoName = "Default Logo";

// Why a logo file cannot be used.
struct LogoFailure {
  enum class Step : std::uint8_t { kRead, kDecode };
  Step step = Step::kRead;
  Error error;
};

// The file's bytes as read (never re-encoded), once they decode as an image.
std::expected<std::vector<std::uint8_t>, LogoFailure> ReadLogo(const std::string& path);

// An uploaded logo, ready for the form.
struct ChosenLogo {
  std::vector<std::uint8_t> bytes;
  std::string filename;  // the file's base name
};

// The default logo read for a configured path; no bytes when it could not
// be used, so the label goes without one.
struct DefaultLogo {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

}  // namespace qb::print_panels
