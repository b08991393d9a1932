CREATE TABLE IF NOT EXISTS receipt_jobs (
    id TEXT PRIMARY KEY,
    idempotency_key TEXT NOT NULL,
    printer_id TEXT NOT NULL,
    station_id TEXT DEFAULT '',
    status TEXT NOT NULL DEFAULT 'queued',
    payload TEXT NOT NULL,
    rendered_image BLOB,
    attempts INTEGER NOT NULL DEFAULT 0,
    max_retries INTEGER NOT NULL DEFAULT 20,
    next_retry_at DATETIME,
    last_error TEXT,
    synced_at DATETIME,
    sync_attempts INTEGER NOT NULL DEFAULT 0,
    source TEXT DEFAULT 'cloud',
    created_at DATETIME DEFAULT (datetime('now')),
    updated_at DATETIME DEFAULT (datetime('now'))
);

CREATE UNIQUE INDEX IF NOT EXISTS idx_receipt_jobs_idempotency ON receipt_jobs(idempotency_key);
CREATE INDEX IF NOT EXISTS idx_receipt_jobs_status ON receipt_jobs(status);
CREATE INDEX IF NOT EXISTS idx_receipt_jobs_printer ON receipt_jobs(printer_id);
CREATE INDEX IF NOT EXISTS idx_receipt_jobs_next_retry ON receipt_jobs(status, next_retry_at);
CREATE INDEX IF NOT EXISTS idx_receipt_jobs_sync ON receipt_jobs(synced_at) WHERE synced_at IS NULL;
-- Backend jobs are looked up by the job ID inside the payload; without this
-- every lookup reads and parses every payload ever stored.
CREATE INDEX IF NOT EXISTS idx_receipt_jobs_cloud_job
    ON receipt_jobs(json_extract(payload, '$._print.cloud_job_id'), created_at);

-- Keys whose job has fully printed, so that a replay never prints again.
CREATE TABLE IF NOT EXISTS receipt_printed_keys (
    idempotency_key TEXT PRIMARY KEY,
    job_id TEXT NOT NULL,
    printed_at DATETIME DEFAULT (datetime('now'))
);
