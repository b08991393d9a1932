-- Sign-in conveniences of the till; times are Unix seconds.
-- The addresses that signed in here lately, lower-cased.
CREATE TABLE IF NOT EXISTS recent_emails (
    email TEXT PRIMARY KEY NOT NULL,
    last_used INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);

-- Per staff member (e-mail address, else phone number): the mode and store
-- of the last sign-in.
CREATE TABLE IF NOT EXISTS user_preferences (
    email TEXT PRIMARY KEY NOT NULL,
    last_mode TEXT NOT NULL DEFAULT 'checkout',
    last_store_id TEXT NOT NULL DEFAULT '',
    updated_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);
