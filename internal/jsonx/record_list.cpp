#include "internal/jsonx/record_list.h"

namespace qb::jsonx {

std::string RecordID(const Value& record, std::string_view id_key) {
  const Value* id = record.GetKind() == Kind::kObject ? record.Find(id_key) : nullptr;
  if (id == nullptr) return "";
  auto text = id->AsLiteralNumberOrText();
  return text ? std::string(*text) : "";
}

void RecordTally::LeftOut(std::string_view id, std::size_t index, const Error& error) {
  log_.logger.Warn("unreadable list record left out",
                   {{"list", log_.list}, {"id", std::string(id)}, {"index", index}, {"error", error}});
  if (!first_failure_) first_failure_ = error;
}

Status RecordTally::Outcome() const {
  if (kept_ == 0 && first_failure_) return Fail(*first_failure_);
  return Ok();
}

namespace detail {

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
