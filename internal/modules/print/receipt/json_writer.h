#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Compact JSON written byte for byte as the backend's encoder writes it, so
// that a document this till stores or forwards reads the same everywhere.
namespace qb::print::receipt_detail {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view text);
  void Bool(bool value);
  void Int(std::int64_t value);
  void Null();

  std::string Take() { return std::move(out_); }

 private:
  // Writes the comma before a value or key that follows another.
  void Separate();

  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

// Appends text as a JSON string: ", \ and control characters escaped (\b, \f,
// \n, \r, \t short, others as \u00xx), <, >, & and U+2028, U+2029 as \u
// sequences, and every stray byte of ill-formed UTF-8 as \ufffd.
void AppendJSONString(std::string& out, std::string_view text);

}  // namespace qb::print::receipt_detail
