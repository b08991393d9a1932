#pragma once

#include "internal/ui/toolkit/context.h"

namespace qb::components {

// What is painted beneath a content once its size is known.
using Underlay = toolkit::FunctionRef<void(toolkit::Context&, toolkit::Point size)>;

// Lays `content` out, then paints `under` at the content's size and draws the
// content above it. Returns the content's size.
toolkit::Dimensions LayoutOver(toolkit::Context& ctx, Underlay under, toolkit::Widget content);

}  // namespace qb::components
