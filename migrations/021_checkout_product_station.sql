-- The preparation station the backend resolved for the product (its own,
-- else its category's, else an ancestor's); NULL when there is none.
ALTER TABLE checkout_products ADD COLUMN station_id TEXT;

CREATE INDEX IF NOT EXISTS idx_checkout_products_station ON checkout_products(station_id);
