#pragma once

// The argument lists of the lp submissions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/drivers/printer_driver.h"

namespace qb::print {

// The "-n" value: copies below 1 are printed once.
std::string lpCopies(int copies);

// "media=Custom.<w>x<h>mm" for a label print, the height taken from the
// image's when only the width is set; nothing when the size is not known.
std::optional<std::string> mediaOption(const PrintOpts& opts);

// lp for a PNG image: destination, copies, title, media, fit-to-page, file.
std::vector<std::string> imagePrintLPArgs(std::string_view address, const PrintOpts& opts, const std::string& path);
// lp for printer-language bytes passed through unchanged.
std::vector<std::string> rawPrintLPArgs(std::string_view address, int copies, const std::string& path);
std::vector<std::string> pdfPrintLPArgs(std::string_view address, int copies, const std::string& path);

}  // namespace qb::print
