/*
 * Small inline makers that each fill one section and return it as a pointer to the base class,
 * ready to be pushed onto a section list, with texts taken by value and moved in.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/modules/print/layouts/receipt_sections.h"

// Makers of the sections both layouts add in several places.
namespace qb::print::layout_detail {

inline std::unique_ptr<ReceiptSection> divider() { return std::make_unique<dividerSection>(); }

inline std::unique_ptr<ReceiptSection> footerLine(std::string text) {
  auto section = std::make_unique<footerSection>();
  section->text = std::move(text);
  return section;
}

// The caller sets the look: customer receipts pass size 9, regular for order notes and bold under
// a void banner, while tickets show bold notes at 10 and 12.
inline std::unique_ptr<ReceiptSection> notes(std::vector<std::string> lines, double size,
                                             bool bold) {
  auto section = std::make_unique<notesSection>();
  section->lines = std::move(lines);
  section->size = size;
  section->bold = bold;
  return section;
}

inline std::unique_ptr<ReceiptSection> invertedBanner(std::string text, double size) {
  auto section = std::make_unique<invertedBannerSection>();
  section->text = std::move(text);
  section->size = size;
  return section;
}

inline std::unique_ptr<ReceiptSection> orderType(std::string type) {
  auto section = std::make_unique<orderTypeSection>();
  section->orderType = std::move(type);
  return section;
}

}  // namespace qb::print::layout_detail
