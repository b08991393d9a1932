-- Whether this till sent a sale to a kitchen station is asked of the print
-- ledger by order; without this every void dialog would read the whole ledger.
-- created_at last, so that the newest row of an order and kind is found
-- without a sort as well.
CREATE INDEX IF NOT EXISTS idx_print_activity_order_kind ON print_activity(order_id, kind, created_at);
