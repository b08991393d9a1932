-- The print activity ledger is kept apart from the spooler tables on purpose:
-- pruning print_jobs or receipt_jobs must never lose a print that has not yet
-- been reported to the backend. Rows here are never deleted.
CREATE TABLE IF NOT EXISTS print_activity (
    job_id TEXT PRIMARY KEY,
    queue TEXT NOT NULL,
    attribution TEXT NOT NULL DEFAULT '{}',
    kind TEXT NOT NULL,
    copies INTEGER NOT NULL DEFAULT 1,
    order_id TEXT NOT NULL DEFAULT '',
    station_id TEXT NOT NULL DEFAULT '',
    printer_id TEXT NOT NULL DEFAULT '',
    status TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    reason TEXT NOT NULL DEFAULT '',
    os_ref TEXT NOT NULL DEFAULT '',
    printer_address TEXT NOT NULL DEFAULT '',
    completion_source TEXT NOT NULL DEFAULT '',
    submission_confirmed INTEGER NOT NULL DEFAULT 0,
    created_at DATETIME NOT NULL,
    updated_at DATETIME NOT NULL,
    revision INTEGER NOT NULL DEFAULT 1,
    synced_revision INTEGER NOT NULL DEFAULT 0,
    reviewed_until DATETIME,
    checked_at DATETIME NOT NULL DEFAULT '1970-01-01 00:00:00'
);

CREATE INDEX IF NOT EXISTS print_activity_sync ON print_activity(synced_revision, revision);
-- The activity screen pages by creation time and reprints look for the newest
-- earlier print.
CREATE INDEX IF NOT EXISTS print_activity_created ON print_activity(created_at);
-- The upload reads the rows still to report, oldest change first, every 25 s;
-- once reported a row drops out of this index.
CREATE INDEX IF NOT EXISTS print_activity_pending ON print_activity(updated_at, job_id)
    WHERE revision > synced_revision;
-- The job monitor reads the jobs in the operating system's queue every 15 s,
-- those looked at longest ago first.
CREATE INDEX IF NOT EXISTS print_activity_in_os_queue ON print_activity(checked_at, created_at, job_id)
    WHERE status IN ('submitted', 'processing', 'submitting');

-- One row per paused or resumed printer, under its local ID.
CREATE TABLE IF NOT EXISTS print_queue_controls (
    printer_id TEXT PRIMARY KEY,
    paused INTEGER NOT NULL DEFAULT 0
);

-- Audit trail of the staff's queue actions; written only.
CREATE TABLE IF NOT EXISTS print_queue_actions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    job_id TEXT NOT NULL DEFAULT '',
    printer_id TEXT NOT NULL DEFAULT '',
    action TEXT NOT NULL,
    actor TEXT NOT NULL,
    created_at DATETIME NOT NULL DEFAULT (datetime('now'))
);

CREATE TRIGGER IF NOT EXISTS print_activity_label_insert
AFTER INSERT ON print_jobs
BEGIN
    INSERT INTO print_activity (job_id, queue, attribution, kind, copies, printer_id, status,
                                created_at, updated_at)
    VALUES (
        NEW.id,
        'label',
        COALESCE(json_extract(NEW.payload, '$._print'), '{}'),
        COALESCE(NULLIF(json_extract(NEW.payload, '$._print.kind'), ''), 'label'),
        NEW.copies,
        NEW.printer_id,
        CASE WHEN NEW.status = 'printed' THEN 'submitted' ELSE 'queued' END,
        COALESCE(NEW.created_at, datetime('now')),
        COALESCE(NEW.updated_at, NEW.created_at, datetime('now'))
    );
END;

-- History from before the ledger stays local: it has no attribution, so it
-- is never uploaded. A spooler's "printed" only says the job left the spooler.
INSERT OR IGNORE INTO print_activity (job_id, queue, kind, copies, printer_id, status, attempts,
                                      created_at, updated_at)
SELECT
    id,
    'label',
    'label',
    copies,
    printer_id,
    CASE status WHEN 'printed' THEN 'unconfirmed' WHEN 'pending' THEN 'queued' ELSE status END,
    attempts,
    COALESCE(created_at, datetime('now')),
    COALESCE(updated_at, created_at, datetime('now'))
FROM print_jobs;

INSERT OR IGNORE INTO print_activity (job_id, queue, kind, order_id, station_id, printer_id, status,
                                      attempts, created_at, updated_at)
SELECT
    id,
    'receipt',
    CASE WHEN json_extract(payload, '$.is_station_ticket') = 1 THEN 'station_ticket' ELSE 'receipt' END,
    COALESCE(json_extract(payload, '$.order_id'), ''),
    COALESCE(station_id, ''),
    printer_id,
    CASE WHEN status IN ('printed', 'synced') THEN 'unconfirmed' ELSE status END,
    attempts,
    COALESCE(created_at, datetime('now')),
    COALESCE(updated_at, created_at, datetime('now'))
FROM receipt_jobs;

CREATE TRIGGER IF NOT EXISTS print_activity_receipt_insert
AFTER INSERT ON receipt_jobs
BEGIN
    INSERT INTO print_activity (job_id, queue, attribution, kind, order_id, station_id, printer_id,
                                status, created_at, updated_at)
    VALUES (
        NEW.id,
        'receipt',
        COALESCE(json_extract(NEW.payload, '$._print'), '{}'),
        CASE WHEN json_extract(NEW.payload, '$.is_station_ticket') = 1 THEN 'station_ticket' ELSE 'receipt' END,
        COALESCE(json_extract(NEW.payload, '$.order_id'), ''),
        COALESCE(NEW.station_id, ''),
        NEW.printer_id,
        'queued',
        COALESCE(NEW.created_at, datetime('now')),
        COALESCE(NEW.updated_at, NEW.created_at, datetime('now'))
    );
END;

-- The operating system's outcome, once the ledger knows it, is not
-- overwritten by a later "printed" from the spooler.
CREATE TRIGGER IF NOT EXISTS print_activity_label_update
AFTER UPDATE OF status, attempts ON print_jobs
BEGIN
    UPDATE print_activity SET
        status = CASE
            WHEN NEW.status = 'printed' THEN
                CASE WHEN status IN ('submitting', 'queued', 'rendering', 'printing') THEN 'submitted' ELSE status END
            WHEN NEW.status = 'pending' THEN 'queued'
            ELSE NEW.status
        END,
        attempts = NEW.attempts,
        reason = COALESCE(NEW.last_error, ''),
        updated_at = datetime('now'),
        revision = revision + 1
    WHERE job_id = NEW.id;
END;

CREATE TRIGGER IF NOT EXISTS print_activity_receipt_update
AFTER UPDATE OF status, attempts ON receipt_jobs
BEGIN
    UPDATE print_activity SET
        status = CASE
            WHEN NEW.status IN ('printed', 'synced') THEN
                CASE WHEN status IN ('submitting', 'queued', 'rendering', 'printing') THEN 'submitted' ELSE status END
            ELSE NEW.status
        END,
        attempts = NEW.attempts,
        reason = COALESCE(NEW.last_error, ''),
        updated_at = datetime('now'),
        revision = revision + 1
    WHERE job_id = NEW.id;
END;
