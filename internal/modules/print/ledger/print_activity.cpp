/*
 * Turns ledger rows into compact JSON by appending to one string, so the keys come out in the
 * order of the calls in Write rather than sorted. Both ToJSON overloads go through Write, which
 * leaves the braces, commas and escaping to ObjectWriter and Value.
 */
#include "internal/modules/print/ledger/print_activity.h"

#include <nlohmann/json.hpp>

#include <string_view>

#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/timetext/timetext.h"

namespace qb::print {
namespace {

// JSON text of one value; invalid UTF-8 is replaced rather than thrown.
std::string Value(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The constructor writes the opening brace and the destructor the closing one, so the object is
// complete only once the writer goes out of scope. It keeps a reference, so the string must
// outlive it.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }

  // `json` is appended as it stands and must already be one complete JSON value; only the key is
  // escaped here.
  void Raw(std::string_view key, std::string_view json) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += Value(std::string(key));
    out_ += ':';
    out_ += json;
  }
  void Add(std::string_view key, const nlohmann::json& value) { Raw(key, Value(value)); }

 private:
  std::string& out_;
  bool first_ = true;
};

void Write(std::string& out, const PrintActivity& row) {
  ObjectWriter w(out);
  w.Add("job_id", row.JobID);
  w.Add("queue", row.Queue);
  // The attribution is embedded exactly as the document format writes it.
  w.Raw("attribution", ToJSON(row.Attribution));
  w.Add("kind", row.Kind);
  w.Add("copies", row.Copies);
  w.Add("order_id", row.OrderID);
  w.Add("station_id", row.StationID);
  w.Add("printer_id", row.PrinterID);
  w.Add("printer_name", row.PrinterName);
  w.Add("status", row.Status);
  w.Add("attempts", row.Attempts);
  w.Add("reason", row.Reason);
  w.Add("os_ref", row.OSRef);
  w.Add("completion_source", row.CompletionSource);
  w.Add("submission_confirmed", row.SubmissionConfirmed);
  w.Add("created_at", timetext::FormatRFC3339Nano(row.CreatedAt));
  w.Add("updated_at", timetext::FormatRFC3339Nano(row.UpdatedAt));
  w.Add("revision", row.Revision);
}

}  // namespace

std::string ToJSON(const PrintActivity& row) {
  std::string out;
  Write(out, row);
  return out;
}

// An empty span gives "[]".
std::string ToJSON(std::span<const PrintActivity> rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ',';
    Write(out, rows[i]);
  }
  out += ']';
  return out;
}

}  // namespace qb::print
