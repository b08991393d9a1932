#include "internal/diagnostics/export.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "internal/diagnostics/archive_file.h"
#include "internal/diagnostics/config_entry.h"
#include "internal/diagnostics/database_entries.h"
#include "internal/diagnostics/system_info.h"
#include "internal/diagnostics/zip_archive.h"
#include "internal/storetime/zone.h"

namespace qb::diagnostics {
namespace {

std::filesystem::path TempDir() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

std::string ArchiveStem(std::chrono::system_clock::time_point now) {
  return "quarn-brenk-diag-" + storetime::Time(now, storetime::Zone::Local()).Format("%Y%m%d-%H%M%S");
}

// An entry that cannot be added is left out; the rest of the archive still helps.
void AddLines(ZipArchive& zip, std::string_view name, const std::vector<std::string>& lines) {
  std::string text;
  WriteLines(text, lines);
  (void)zip.Add(name, std::move(text));
}

void AddEntries(ZipArchive& zip, const Context& ctx, const std::string& config_path, store::Database* db,
                std::string_view version, std::chrono::system_clock::time_point start_time,
                std::chrono::system_clock::time_point now) {
  if (std::optional<std::string> config = ConfigEntry(config_path)) {
    // As with every entry: one that cannot be added is left out.
    (void)zip.Add("config.toml", std::move(*config));
  }
  AddLines(zip, "system-info.txt", SystemInfoLines(version, start_time, now));
  if (db == nullptr) return;
  AddLines(zip, "db-integrity.txt", IntegrityLines(ctx, *db));
  AddLines(zip, "printers.txt", PrinterLines(ctx, *db));
  AddLines(zip, "recent-jobs.txt", RecentJobLines(ctx, *db));
}

}  // namespace

[[nodiscard]] Result<std::string> ExportDiagnostics(const Context& ctx, const std::string& config_path, store::Database* db,
                                      std::string_view version, std::chrono::system_clock::time_point start_time,
                                      std::chrono::system_clock::time_point now) {
  auto file = ArchiveFile::Create(TempDir(), ArchiveStem(now), ".zip");
  if (!file) return FailWrap(file.error(), "create zip");
  auto zip = ZipArchive::New();
  if (!zip) return FailWrap(zip.error(), "create zip");

  AddEntries(*zip, ctx, config_path, db, version, start_time, now);

  auto bytes = zip->Finish();
  if (!bytes) return FailWrap(bytes.error(), "close zip writer");
  if (auto written = file->Write(*bytes); !written) return FailWrap(written.error(), "close zip writer");
  if (auto closed = file->Close(); !closed) return FailWrap(closed.error(), "close zip file");
  return file->Path();
}

}  // namespace qb::diagnostics
