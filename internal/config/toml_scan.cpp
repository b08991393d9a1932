#include "internal/config/toml_scan.h"

#include <optional>

namespace qb::config {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<TOMLStatement> Run() {
    std::vector<TOMLStatement> statements;
    std::vector<std::string> table;
    bool at_root = true;
    while (i_ < text_.size()) {
      std::size_t first_line = line_;
      SkipBlanks();
      if (i_ >= text_.size()) break;
      char c = text_[i_];
      if (c == '\n' || c == '#' || c == '\r') {
        SkipLine();
        continue;
      }
      if (c == '[') {
        bool array = Peek(1) == '[';
        i_ += array ? 2 : 1;
        auto path = Key();
        SkipBlanks();
        if (path && Closes(array)) {
          statements.push_back({array ? TOMLStatement::Kind::kArrayTable : TOMLStatement::Kind::kTable, *path,
                                false, first_line, first_line});
          table = std::move(*path);
          at_root = false;
        }
        SkipLine();
        continue;
      }
      auto key = Key();
      SkipBlanks();
      if (!key || Peek(0) != '=') {
        SkipLine();
        continue;
      }
      ++i_;
      SkipBlanks();
      TOMLStatement statement{TOMLStatement::Kind::kKeyValue, table, at_root, first_line};
      statement.path.insert(statement.path.end(), key->begin(), key->end());
      statement.value_begin = i_;
      SkipValue();
      statement.value_end = i_;
      statement.last_line = line_;
      statements.push_back(std::move(statement));
      SkipLine();
    }
    return statements;
  }

 private:
  char Peek(std::size_t ahead) const { return i_ + ahead < text_.size() ? text_[i_ + ahead] : '\0'; }
  bool At(std::string_view token) const { return text_.substr(i_).starts_with(token); }

  void Advance() {
    if (text_[i_] == '\n') ++line_;
    ++i_;
  }

  void SkipBlanks() {
    while (Peek(0) == ' ' || Peek(0) == '\t') ++i_;
  }

  void SkipLine() {
    while (i_ < text_.size() && text_[i_] != '\n') ++i_;
    if (i_ < text_.size()) Advance();
  }

  bool Closes(bool array) {
    if (Peek(0) != ']' || (array && Peek(1) != ']')) return false;
    i_ += array ? 2 : 1;
    return true;
  }

  // A dotted key: bare, "basic" or 'literal' parts joined by dots.
  std::optional<std::vector<std::string>> Key() {
    std::vector<std::string> parts;
    for (;;) {
      SkipBlanks();
      auto part = KeyPart();
      if (!part) return std::nullopt;
      parts.push_back(std::move(*part));
      SkipBlanks();
      if (Peek(0) != '.') return parts;
      ++i_;
    }
  }

  std::optional<std::string> KeyPart() {
    char quote = Peek(0);
    std::string part;
    if (quote == '"' || quote == '\'') {
      ++i_;
      while (i_ < text_.size() && text_[i_] != quote && text_[i_] != '\n') {
        if (quote == '"' && text_[i_] == '\\' && i_ + 1 < text_.size()) {
          part += Unescaped();
        } else {
          part.push_back(text_[i_++]);
        }
      }
      if (Peek(0) != quote) return std::nullopt;
      ++i_;
      return part;
    }
    while (i_ < text_.size() && IsBare(text_[i_])) part.push_back(text_[i_++]);
    if (part.empty()) return std::nullopt;
    return part;
  }

  static bool IsBare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }

  // The escape at the cursor, decoded where it names an ASCII character;
  // any other escape is kept as written (no key of ours needs it).
  std::string Unescaped() {
    char code = text_[i_ + 1];
    std::size_t digits = code == 'u' ? 4 : code == 'U' ? 8 : 0;
    if (digits > 0) {
      std::string_view hex = text_.substr(i_ + 2, digits);
      unsigned long value = 0;
      bool valid = hex.size() == digits;
      for (char h : hex) {
        int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
        if (digit < 0) valid = false;
        value = value * 16 + static_cast<unsigned long>(digit < 0 ? 0 : digit);
      }
      if (valid && value < 0x80) {
        i_ += 2 + digits;
        return std::string(1, static_cast<char>(value));
      }
    }
    std::string simple;
    switch (code) {
      case 'n': simple = "\n"; break;
      case 't': simple = "\t"; break;
      case 'r': simple = "\r"; break;
      case 'b': simple = "\b"; break;
      case 'f': simple = "\f"; break;
      case '"': simple = "\""; break;
      case '\\': simple = "\\"; break;
      default: simple = std::string(text_.substr(i_, 2));
    }
    i_ += 2;
    return simple;
  }

  // Moves past the value at the cursor, which may span lines (multi-line
  // strings, arrays).
  void SkipValue() {
    if (At("\"\"\"") || At("'''")) return SkipMultiLineString(text_[i_]);
    char c = Peek(0);
    if (c == '"' || c == '\'') return SkipString(c);
    if (c == '[' || c == '{') return SkipNested();
    std::size_t end = i_;
    while (i_ < text_.size() && text_[i_] != '\n' && text_[i_] != '#') {
      ++i_;
      if (text_[i_ - 1] != ' ' && text_[i_ - 1] != '\t' && text_[i_ - 1] != '\r') end = i_;
    }
    i_ = end;
  }

  void SkipString(char quote) {
    ++i_;
    while (i_ < text_.size() && text_[i_] != quote && text_[i_] != '\n') {
      i_ += (quote == '"' && text_[i_] == '\\' && Peek(1) != '\n') ? 2 : 1;
    }
    if (Peek(0) == quote) ++i_;
  }

  void SkipMultiLineString(char quote) {
    const std::string closing(3, quote);
    i_ += 3;
    while (i_ < text_.size()) {
      if (quote == '"' && text_[i_] == '\\' && i_ + 1 < text_.size()) {
        Advance();
        Advance();
      } else if (At(closing)) {
        i_ += 3;
        // Up to two quotes right before the closing ones belong to the text.
        for (int extra = 0; extra < 2 && Peek(0) == quote; ++extra) ++i_;
        return;
      } else {
        Advance();
      }
    }
  }

  // An array or inline table, with the strings and comments inside it.
  void SkipNested() {
    int depth = 0;
    while (i_ < text_.size()) {
      char c = text_[i_];
      if (c == '"' || c == '\'') {
        SkipValue();
        continue;
      }
      if (c == '#') {
        while (i_ < text_.size() && text_[i_] != '\n') ++i_;
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') --depth;
      Advance();
      if (depth == 0) return;
    }
  }

  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 0;
};

}  // namespace

std::vector<TOMLStatement> ScanTOML(std::string_view text) { return Scanner(text).Run(); }

}  // namespace qb::config
