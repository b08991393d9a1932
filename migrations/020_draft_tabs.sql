-- Parked carts ("tabs"). created_at is UTC text with milliseconds, so that
-- tabs parked within one second keep their order.
CREATE TABLE IF NOT EXISTS draft_tabs (
    id TEXT PRIMARY KEY,
    label TEXT NOT NULL,
    snapshot TEXT NOT NULL,
    created_at DATETIME NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_draft_tabs_created_at ON draft_tabs(created_at);
