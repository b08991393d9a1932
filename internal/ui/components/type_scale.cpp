/*
 * Turns a fixed table of font steps into keys for the window's density and hands them to the font
 * registry together with the characters to bake. The table and the character ranges are constants,
 * so the work grows with both: each range is asked for in every step.
 */
#include "internal/ui/components/type_scale.h"

#include <algorithm>
#include <vector>

namespace qb::components {
namespace {

using toolkit::CharRange;
using toolkit::FontStack;
using toolkit::Weight;

// Sizes are in sp, independent of density; the metric turns them into whole units when the keys
// are made.
struct Step {
  FontStack stack;
  Weight weight;
  float sizeSp;
};

// The table is kept by hand and nothing here ties it to the widgets. A widget that starts to draw
// with a new combination of stack, weight and size needs an entry, or that combination is not part
// of the preload.
constexpr Step kTypeScale[] = {
    {FontStack::kHeading, Weight::kNormal, 16},    {FontStack::kHeading, Weight::kMedium, 16},
    {FontStack::kHeading, Weight::kSemiBold, 16},  {FontStack::kHeading, Weight::kSemiBold, 34},
    {FontStack::kHeading, Weight::kSemiBold, 48},  {FontStack::kHeading, Weight::kBold, 12},
    {FontStack::kHeading, Weight::kBold, 14},      {FontStack::kHeading, Weight::kBold, 16},
    {FontStack::kHeading, Weight::kBold, 20},      {FontStack::kHeading, Weight::kBold, 28},
    {FontStack::kHeading, Weight::kBold, 34},      {FontStack::kHeading, Weight::kExtraBold, 16},
    {FontStack::kHeading, Weight::kExtraBold, 26}, {FontStack::kBody, Weight::kNormal, 10},
    {FontStack::kBody, Weight::kNormal, 11},       {FontStack::kBody, Weight::kNormal, 12},
    {FontStack::kBody, Weight::kNormal, 13},       {FontStack::kBody, Weight::kNormal, 14},
    {FontStack::kBody, Weight::kNormal, 16},       {FontStack::kBody, Weight::kMedium, 12},
    {FontStack::kBody, Weight::kMedium, 13},       {FontStack::kBody, Weight::kMedium, 14},
    {FontStack::kBody, Weight::kMedium, 16},       {FontStack::kBody, Weight::kSemiBold, 12},
    {FontStack::kBody, Weight::kSemiBold, 13},     {FontStack::kBody, Weight::kSemiBold, 14},
    {FontStack::kBody, Weight::kSemiBold, 15},     {FontStack::kBody, Weight::kSemiBold, 16},
    {FontStack::kBody, Weight::kBold, 16},         {FontStack::kBody, Weight::kExtraBold, 16},
    {FontStack::kMono, Weight::kNormal, 12},       {FontStack::kMono, Weight::kNormal, 16},
    {FontStack::kMono, Weight::kMedium, 16},       {FontStack::kMono, Weight::kSemiBold, 11},
    {FontStack::kMono, Weight::kSemiBold, 16},     {FontStack::kMono, Weight::kBold, 16},
    {FontStack::kMono, Weight::kBold, 20},         {FontStack::kMono, Weight::kExtraBold, 16},
};

// Both ends of a range are included, so a single character is written with the same code twice, as
// in 0x202F to 0x202F. The ranges ascend without overlap.
constexpr CharRange kTillCharacters[] = {
    {0x0020, 0x017F},  // Basic Latin, Latin-1, Latin Extended-A
    {0x0384, 0x03CE},  // Greek
    {0x0400, 0x045F},  // Cyrillic
    {0x0490, 0x0491},  // Ukrainian ghe
    {0x2010, 0x2027},  // dashes, quotes, bullets, ellipsis
    {0x202F, 0x202F},  // narrow no-break space, French thousands
    {0x2030, 0x203A},  // per mille, primes, angle quotes
    {0x20A0, 0x20C0},  // currency signs
    {0x2116, 0x2116},  // numero
    {0x2122, 0x2122},  // trade mark
    {0x2190, 0x2199},  // arrows
    {0x2211, 0x2212},  // sum, minus
    {0x2605, 0x2605},  // star
    {0x2713, 0x2713},  // check mark
    {0x3000, 0x3000},  // ideographic space
    {0xFFFD, 0xFFFD},  // the fallback glyph
};

}  // namespace

void PreloadKitFonts(toolkit::FontRegistry& fonts, toolkit::Metric metric) {
  std::vector<toolkit::FontKey> keys;
  // The floor of 1 keeps a size of zero out of the keys when a small step meets a low density. Two
  // steps that round to the same size give equal keys, which are passed on as they are.
  for (const Step& step : kTypeScale) keys.push_back({step.stack, step.weight, std::max(metric.Sp(step.sizeSp), 1)});
  fonts.Preload(keys, kTillCharacters);
}

}  // namespace qb::components
