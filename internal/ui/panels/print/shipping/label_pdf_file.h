#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::print_panels {

// Whether downloaded bytes are a PDF document: they begin "%PDF-".
bool IsPDF(std::string_view bytes);

// The temporary folder: TMPDIR when set, else /tmp.
std::filesystem::path TempFolder();

// Writes a shipping label's PDF, which names a customer and an address, to a
// new private file (mode 0600) "quarn-shipping-label-<random>.pdf" in
// `folder` and returns its path. The file stays for the system viewer; a
// file whose write failed is closed and left behind.
[[nodiscard]] Result<std::string> SaveLabelPDF(const std::filesystem::path& folder, std::string_view bytes);

// Removes this program's label PDFs in `folder` last written before
// `before`; only regular files of that name. The number removed.
int RemoveLabelPDFs(const std::filesystem::path& folder, std::filesystem::file_time_type before);

}  // namespace qb::print_panels
