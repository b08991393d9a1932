#pragma once

#include <cstddef>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/function_ref.h"

// Rows and columns of a count known only while drawing.
namespace qb::components {

// `count` rows, one below the other, each as wide as the column allows.
toolkit::Dimensions LayoutColumn(toolkit::Context& ctx, std::size_t count,
                               toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> row);

// `count` items side by side, from the left; the kit's buttons they hold
// share one height.
toolkit::Dimensions LayoutRow(toolkit::Context& ctx, std::size_t count,
                              toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> item);

}  // namespace qb::components
