#include "internal/jsonx/object_reader.h"

#include <limits>

namespace qb::jsonx {
namespace {

// The error prefixed with the path of the value it came from.
Error at(const std::string& path, const Error& error) { return path.empty() ? error : Wrap(error, path); }

}  // namespace

ObjectReader::ObjectReader(const Value& object, std::string path) : object_(object), path_(std::move(path)) {
  if (object.GetKind() != Kind::kObject && !object.IsNull()) error_ = at(path_, KindError(object, "an object"));
}

const Value* ObjectReader::Member(std::string_view key) const {
  if (error_) return nullptr;
  const Value* value = object_.Find(key);
  return value != nullptr && !value->IsNull() ? value : nullptr;
}

std::string ObjectReader::Path(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void ObjectReader::Text(std::string_view key, std::string& field) { typed(key, field, &Value::AsText); }

void ObjectReader::Bool(std::string_view key, bool& field) { typed(key, field, &Value::AsBool); }

void ObjectReader::Int(std::string_view key, std::int64_t& field) { typed(key, field, &Value::AsInt64); }

void ObjectReader::Int32(std::string_view key, std::int32_t& field) {
  std::int64_t number = field;
  Int(key, number);
  if (error_) return;
  using Limits = std::numeric_limits<std::int32_t>;
  if (number < Limits::min() || number > Limits::max()) {
    return Fail(key, Error("the number " + std::to_string(number) + " does not fit a 32-bit integer"));
  }
  field = static_cast<std::int32_t>(number);
}

void ObjectReader::Adopt(const Status& status) {
  if (!status && !error_) error_ = status.error();
}

void ObjectReader::Fail(std::string_view key, const Error& error) {
  if (!error_) error_ = at(Path(key), error);
}

Status ObjectReader::Outcome() const {
  if (error_) return qb::Fail(*error_);
  return Ok();
}

Error KindError(const Value& value, std::string_view what) {
  return Error("cannot read " + std::string(KindName(value.GetKind())) + " as " + std::string(what));
}

Status ReadText(const Value& value, const std::string& path, std::string& text) {
  if (value.IsNull()) return Ok();
  auto read = value.AsText();
  if (!read) return Fail(at(path, read.error()));
  text = *read;
  return Ok();
}

}  // namespace qb::jsonx
