#include "internal/jsonx/record_list.h"

namespace qb::jsonx {

std::string RecordID(const Value& record, std::string_view id_key) {
  const Value* id = record.GetKind() == Kind::kObject ? record.Find(id_key) : nullptr;
  if (id == nullptr) return "";
  auto text = id->AsLiteralNumberOrText();
  return text ? std::string(*text) : "";
}

void LogRecordLeftOut(const RecordListLog& log, std::string_view id, std::size_t index, const Error& error) {
  log.logger.Warn("unreadable list record left out",
                  {{"list", log.list}, {"id", std::string(id)}, {"index", index}, {"error", error}});
}

namespace detail {

void LogLeftOut(const RecordListLog& log, const Value& record, std::size_t index, const Error& error) {
  LogRecordLeftOut(log, RecordID(record, log.id_key), index, error);
}

void LogKeptWithUnknown(const RecordListLog& log, const Value& record, std::size_t index,
                        const UnknownFields& unknown) {
  std::string errors;
  for (const Error& error : unknown) errors += (errors.empty() ? "" : "; ") + error.Message();
  log.logger.Warn("list record kept with unreadable fields unknown", {{"list", log.list},
                                                                      {"id", RecordID(record, log.id_key)},
                                                                      {"index", index},
                                                                      {"error", errors}});
}

}  // namespace detail

}  // namespace qb::jsonx
