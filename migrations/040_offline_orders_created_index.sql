-- The offline orders screen reads the newest rows first. Without this every
-- read sorts the whole queue, bodies and all, to return one page, and the
-- queue only grows: synced rows are never deleted. The id breaks the ties of
-- rows of the same second, as the screen's order does.
CREATE INDEX IF NOT EXISTS idx_offline_orders_created ON offline_orders(created_at, id);
