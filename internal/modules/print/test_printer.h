#pragma once

#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::print {

// Prints the test page that suits a printer of this till (a sample receipt
// or a drawn label page); the print service offers it to the backend's
// test-print jobs.
class TestPrinter {
 public:
  virtual ~TestPrinter() = default;
  [[nodiscard]] virtual Status TestPrint(const Context& ctx, std::string_view printer_id) = 0;
};

}  // namespace qb::print
