/*
 * Reads a logo file and lets its bytes through once a trial decode succeeds; the decoded picture
 * is thrown away, and a failure carries the step that stopped it, reading first, then decoding.
 */
#include "internal/ui/panels/print/label/label_logo.h"

#include <span>

#include "internal/fsx/files.h"
#include "internal/modules/print/render/image_decode.h"

namespace qb::print_panels {

std::expected<std::vector<std::uint8_t>, LogoFailure> ReadLogo(const std::string& path) {
  auto read = fsx::ReadFile(path);
  if (!read) return std::unexpected(LogoFailure{LogoFailure::Step::kRead, read.error()});
  std::vector<std::uint8_t> bytes(read->begin(), read->end());
  if (auto decoded = print::decodeImage(std::span<const std::uint8_t>(bytes)); !decoded) {
    return std::unexpected(LogoFailure{LogoFailure::Step::kDecode, decoded.error()});
  }
  return bytes;
}

}  // namespace qb::print_panels
