#pragma once

#include <string_view>

namespace qb::toolkit {

// Puts the text on the clipboard the frame's window uses: the desktop's, or
// the frame core's own without a window. UI thread, while a frame is laid
// out.
void WriteClipboard(std::string_view text);

}  // namespace qb::toolkit
