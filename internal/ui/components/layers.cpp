/*
 * Records the content to learn its size, paints the underlay at that size, then replays the
 * recording on top.
 */
#include "internal/ui/components/layers.h"

namespace qb::components {

toolkit::Dimensions LayoutOver(toolkit::Context& ctx, Underlay under, toolkit::Widget content) {
  std::uint32_t start = ctx.ops->StartRecording();
  toolkit::Dimensions d = content(ctx);
  toolkit::Recording drawn = ctx.ops->StopRecording(start);
  under(ctx, d.size);
  ctx.ops->Call(drawn);
  return d;
}

}  // namespace qb::components
