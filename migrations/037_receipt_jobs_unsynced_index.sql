-- The offline receipt sync reads the printed local receipts not yet uploaded,
-- oldest first; without this every pass sorts every receipt the backend sent,
-- which are never uploaded and so never leave the partial sync index.
CREATE INDEX IF NOT EXISTS idx_receipt_jobs_unsynced_local ON receipt_jobs(created_at)
    WHERE synced_at IS NULL AND source = 'local' AND status = 'printed';
