#pragma once

#include <string_view>

namespace qb::checkout {

// What every product read selects: the catalogue's own columns, then its age
// restrictions: the row's own when it carries content classes, else those of
// a plain product's label-catalogue row, matched by numeric or public ID
// (both indexed), else none.
inline constexpr std::string_view kCheckoutProductSelect =
    "SELECT c.product_id, c.name, c.price, c.currency, c.barcode, c.category_id, c.product_type, "
    "c.available_stock, c.variable_price, c.minimum_price_point, c.maximum_price_point, c.allow_fractions, "
    "c.on_demand, c.headline_image_url, c.station_id, "
    "CASE WHEN c.content_classes IS NOT NULL THEN c.content_classes ELSE p.content_classes END, "
    "CASE WHEN c.content_classes IS NOT NULL THEN c.min_age ELSE p.min_age END, "
    "CASE WHEN c.content_classes IS NOT NULL THEN c.is_explicit ELSE COALESCE(p.is_explicit, 0) END "
    "FROM checkout_products c LEFT JOIN products p ON p.rowid = ("
    "SELECT l.rowid FROM products l WHERE c.content_classes IS NULL AND c.product_type = 'PRODUCT' "
    "AND (l.id = c.product_id OR l.public_id = c.product_id) LIMIT 1)";

}  // namespace qb::checkout
