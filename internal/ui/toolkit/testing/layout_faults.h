#pragma once

#include <string>
#include <vector>

#include "internal/ui/toolkit/frame/draw_record.h"

// Layout faults that one frame's draw record shows, for the galleries'
// checks: texts that do not fit where they are drawn, and taps that two
// controls would share.
namespace qb::toolkit::testing {

// A text's box: the surface it is drawn on, the last fill, rounded fill or
// ring drawn before it in its layer (the frame, or what is deferred above
// it) whose part that shows holds the line's first character square (as wide
// as the line is high), give or take 2 px, the most a line's height exceeds
// its ink. A text extends past its box
// when its rectangle lies more than 1 px outside it; a text with no box sits
// on the window and has none to extend past. A text is cut by its clip when
// its rectangle lies more than 1 px outside the clip yet shows in part,
// unless a scrolled view (an area that takes only the wheel) holds the part
// that shows and the cut lies at that view's edge: a row scrolled half out
// of its list. Each fault as
//   text "Pay now" [x0,y0 x1,y1] extends past its box [x0,y0 x1,y1]
//   text "Pay now" [x0,y0 x1,y1] is cut by its clip [x0,y0 x1,y1]
std::vector<std::string> TextFaults(const DrawRecord& record);

// A clickable: an area that takes taps (not only the wheel, not a modal
// area), where it takes them: its rectangle, cut by its clip, less what
// areas of other owners drawn after it cover across its whole width or
// height (a press there reaches them). One scrolled out of view or covered
// whole is not clickable; one half in view, or half under a banner, only
// where it shows. Two clickables of different owners overlap when those
// rectangles share pixels and neither holds the other (a control inside a
// tappable row or card takes the taps on it, the row the rest), unless a
// modal area drawn after the earlier covers what they share. Each fault as
//   clickables "Pay" [x0,y0 x1,y1] and "Cancel" [x0,y0 x1,y1] overlap
// naming each by its description, or else by the text drawn in it.
std::vector<std::string> ClickableOverlaps(const DrawRecord& record);

}  // namespace qb::toolkit::testing
