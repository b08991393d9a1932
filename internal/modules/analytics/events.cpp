/*
 * Holds the fixed list of registered event names and answers whether a name is on it. The answer
 * only informs the caller: nothing here blocks or changes an event. The list is constant, so
 * lookups need no lock.
 */
#include "internal/modules/analytics/events.h"

#include <algorithm>
#include <array>

namespace qb::analytics {
namespace {

// The size must follow the list. One name too many does not compile, but a size larger than the
// list would leave empty entries at the end, and the empty name would then count as registered.
// The order of the names has no effect.
constexpr std::array<std::string_view, 66> kRegistered = {
    "signup_started",
    "signup_completed",
    "login_completed",
    "profile_setup_completed",
    "identity_linked",
    "store_created",
    "store_selected",
    "product_created",
    "customer_created",
    "order_created",
    "expense_created",
    "register_opened",
    "register_closed",
    "order_voided",
    "order_refunded",
    "discount_applied",
    "stock_adjusted",
    "stock_received",
    "purchase_order_created",
    "low_stock_list_viewed",
    "screen_viewed",
    "page_viewed",
    "nav_item_clicked",
    "nav_group_toggled",
    "command_palette_opened",
    "command_palette_selected",
    "item_pinned",
    "item_unpinned",
    "persona_toggled",
    "store_switched",
    "feature_gated",
    "plans_viewed",
    "subscription_started",
    "subscription_viewed",
    "founding_page_viewed",
    "founding_scroll_depth",
    "founding_cta_clicked",
    "founding_segment_toggled",
    "founding_form_started",
    "founding_form_field_errored",
    "founding_form_submitted",
    "search_performed",
    "product_impression",
    "product_viewed",
    "store_viewed",
    "pdp_quantity_changed",
    "pdp_category_clicked",
    "pdp_breadcrumb_clicked",
    "whatsapp_cta_clicked",
    "checkout_paid",
    "checkout_started",
    "order_placed",
    "qr_scanned",
    "catalog_type_selected",
    "catalog_type_changed",
    "catalog_attribute_saved",
    "catalog_attributes_save_failed",
    "catalog_completeness_changed",
    "catalog_marketplace_attribute_viewed",
    "catalog_marketplace_facet_used",
    "referral_link_shared",
    "referral_link_opened",
    "suggestion_shown",
    "suggestion_accepted",
    "suggestion_rejected",
    "suggestion_edited",
};

}  // namespace

// Compares whole names one after another, with case: order_created is found, Order_Created is not.
bool IsRegisteredEvent(std::string_view name) {
  return std::find(kRegistered.begin(), kRegistered.end(), name) != kRegistered.end();
}

}  // namespace qb::analytics
