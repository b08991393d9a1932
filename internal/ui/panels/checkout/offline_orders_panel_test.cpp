#include "internal/ui/panels/checkout/offline_orders_panel.h"

#include <gtest/gtest.h>

namespace qb::checkout_panel {
namespace {}  // namespace
}  // namespace qb::checkout_panel
