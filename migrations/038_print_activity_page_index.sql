-- The activity screen's page: open rows first, newest first. Without this
-- every page sorts the whole ledger (and resolves every row's printer) to
-- return 200 rows. The status list is the ledger's open statuses and must
-- stay the one the page orders by, or the page falls back to the sort.
CREATE INDEX IF NOT EXISTS print_activity_page ON print_activity(
    (CASE WHEN status IN ('held', 'queued', 'retrying', 'submitted', 'processing', 'submitting') THEN 0 ELSE 1 END),
    created_at DESC,
    job_id);
