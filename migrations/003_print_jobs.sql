CREATE TABLE IF NOT EXISTS print_jobs (
    id TEXT PRIMARY KEY,
    idempotency_key TEXT NOT NULL,
    printer_id TEXT NOT NULL REFERENCES printers(id),
    status TEXT NOT NULL DEFAULT 'pending',
    payload TEXT NOT NULL,
    label_spec TEXT NOT NULL,
    rendered_image BLOB,
    attempts INTEGER NOT NULL DEFAULT 0,
    max_retries INTEGER NOT NULL DEFAULT 20,
    next_retry_at DATETIME,
    last_error TEXT,
    created_at DATETIME DEFAULT (datetime('now')),
    updated_at DATETIME DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_print_jobs_status ON print_jobs(status);
CREATE INDEX IF NOT EXISTS idx_print_jobs_printer ON print_jobs(printer_id);
CREATE INDEX IF NOT EXISTS idx_print_jobs_next_retry ON print_jobs(status, next_retry_at);
CREATE UNIQUE INDEX IF NOT EXISTS idx_print_jobs_idempotency ON print_jobs(idempotency_key);

-- Keys whose job has printed, so that a repeated request never prints twice.
CREATE TABLE IF NOT EXISTS printed_keys (
    idempotency_key TEXT PRIMARY KEY,
    job_id TEXT NOT NULL,
    printed_at DATETIME DEFAULT (datetime('now'))
);
