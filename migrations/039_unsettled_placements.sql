-- A sale from the moment its body leaves for the backend or the offline
-- queue until one of them took it or the backend refused it. A row a crash
-- left is settled at the next start with the same body under the same key,
-- so that a sale is never shown again as an open cart, nor sent twice under
-- different bodies. A taken sale stays, with how it ended ('placed' or
-- 'captured') and its order's name, until staff saw that or the next sale
-- leaves: a crash before its confirmation showed must not leave staff to
-- ring it up again.
CREATE TABLE IF NOT EXISTS unsettled_placements (
    idempotency_key TEXT PRIMARY KEY,
    store_id TEXT NOT NULL,
    body TEXT NOT NULL,
    snapshot TEXT NOT NULL,
    outcome TEXT NOT NULL DEFAULT '',
    order_name TEXT NOT NULL DEFAULT '',
    created_at DATETIME DEFAULT (datetime('now'))
);
