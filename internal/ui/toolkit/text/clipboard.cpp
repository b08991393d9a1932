/*
 * Hands ImGui a zero-terminated copy, since a string_view may lack the terminator.
 */
#include "internal/ui/toolkit/text/clipboard.h"

#include <imgui.h>

#include <string>

namespace qb::toolkit {

void WriteClipboard(std::string_view text) { ImGui::SetClipboardText(std::string(text).c_str()); }

}  // namespace qb::toolkit
