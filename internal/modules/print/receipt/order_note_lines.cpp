#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

constexpr std::size_t kMaxLineChars = 200;
constexpr std::size_t kMaxLines = 20;

// The line, or its first 200 characters and "…" when it is longer.
std::string CutLine(std::string_view line) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < line.size(); ++chars) {
    if (chars == kMaxLineChars) {
      // Stray bytes in the kept part become U+FFFD, as they count as one
      // character each.
      return utf8::ValidUTF8(line.substr(0, i)) + "…";
    }
    i += utf8::DecodeRune(line, i).width;
  }
  return std::string(line);
}

}  // namespace

std::vector<std::string> ReceiptPayload::OrderNoteLines() const {
  std::vector<std::string> lines;
  std::string_view rest = OrderNotes;
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    const std::string_view piece = utf8::TrimWhiteSpace(rest.substr(0, feed));
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    if (piece.empty()) continue;
    if (lines.size() == kMaxLines) {
      lines.back() += " …";
      break;
    }
    lines.push_back(CutLine(piece));
  }
  return lines;
}

}  // namespace qb::print
