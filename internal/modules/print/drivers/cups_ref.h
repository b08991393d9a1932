#pragma once

// Printer addresses and the job references the CUPS driver hands out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::print {

// Every operating-system job this system submits is named with this prefix.
inline constexpr std::string_view kJobNamePrefix = "Quarn-";

// An address is a queue name and nothing else: refused when empty, when it
// starts with "-" (it would read as an option) or when it holds white space,
// control characters, "/" or "#". "invalid printer address".
[[nodiscard]] Status checkPrinterAddress(std::string_view address);

// A reference that decoded and passed every check.
struct CUPSJobRef {
  std::string id;        // as lp printed it: queue name, "-", job number
  std::string document;  // the job name it was submitted with
  std::int64_t number = 0;  // the scheduler's job number, parsed from id
};

// The compact JSON reference {"id":…,"document":…}.
std::string encodeCUPSRef(std::string_view id, std::string_view document);

// The reference when it decodes, its id belongs to the address and its
// document carries the job-name prefix and more; else "invalid print job
// reference".
[[nodiscard]] Result<CUPSJobRef> decodeCUPSRef(std::string_view address, std::string_view ref);

// The job number when id is the address, "-" and a decimal integer of at
// least 1 (sign and leading zeros allowed) and id does not start with "-".
std::optional<std::int64_t> validCUPSRef(std::string_view address, std::string_view id);

}  // namespace qb::print
