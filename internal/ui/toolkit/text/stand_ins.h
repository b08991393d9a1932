#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::toolkit {

// ImGui's text editor holds 16-bit characters and turns everything else
// into U+FFFD. Before a text goes in, each character it cannot hold (above
// U+FFFF, or a stray byte) is replaced by a stand-in from the private-use
// area, one per distinct character, and the stand-ins are mapped back on the
// way out, so editing around such characters never changes them. Private-use
// characters of the text get stand-ins as well, so that mapping back is
// exact. Once the area's 6,400 stand-ins are used up, further characters go
// in as U+FFFD.
class StandIns {
 public:
  // The text as the editor may hold it.
  std::string Encode(std::string_view text);
  // The text with every stand-in replaced by what it stands for.
  std::string Decode(std::string_view text) const;
  // The character a stand-in stands for (U+FFFD for a stray byte); any
  // other character unchanged.
  char32_t Decode(char32_t c) const;

 private:
  char32_t StandInFor(std::string_view original);

  std::vector<std::string> originals_;  // by stand-in, from the area's start
};

}  // namespace qb::toolkit
