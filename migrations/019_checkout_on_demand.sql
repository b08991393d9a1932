-- 1 when the product's stock is not tracked, so it is always available.
ALTER TABLE checkout_products ADD COLUMN on_demand INTEGER DEFAULT 0;
