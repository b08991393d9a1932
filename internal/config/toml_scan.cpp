#include "internal/config/toml_scan.h"

#include <algorithm>
#include <optional>

namespace qb::config {
namespace {

struct Scanned {
  std::vector<TOMLStatement> statements;
  std::size_t depth = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {
    if (text_.starts_with(kUTF8ByteOrderMark)) i_ = kUTF8ByteOrderMark.size();
  }

  Scanned Run() {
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
          Reach(path->size());
          statements_.push_back({array ? TOMLStatement::Kind::kArrayTable : TOMLStatement::Kind::kTable, *path,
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
      std::vector<std::string> path = table;
      path.insert(path.end(), key->begin(), key->end());
      std::size_t statement = Assignment(std::move(path), at_root, first_line);
      SkipValue(statement);
      Finish(statement);
      SkipLine();
    }
    return {std::move(statements_), depth_};
  }

 private:
  // An open array or inline table.
  struct Open {
    bool table;
    // An array: the depth of its items; an inline table: its own depth.
    std::size_t depth;
    // An inline table that a path names (none inside an array): its
    // assignment, whose value ends where the table closes.
    std::optional<std::size_t> statement;
  };

  void Reach(std::size_t depth) { depth_ = std::max(depth_, depth); }

  // A new assignment whose value starts at the cursor; its index.
  std::size_t Assignment(std::vector<std::string> path, bool at_root, std::size_t first_line) {
    Reach(path.size());
    TOMLStatement statement{TOMLStatement::Kind::kKeyValue, std::move(path), at_root, first_line};
    statement.value_begin = i_;
    statements_.push_back(std::move(statement));
    return statements_.size() - 1;
  }

  // The assignment's value ends at the cursor.
  void Finish(std::size_t statement) {
    statements_[statement].value_end = i_;
    statements_[statement].last_line = line_;
  }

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
  void SkipValue(std::size_t statement) {
    if (SkipString()) return;
    if (Peek(0) == '[' || Peek(0) == '{') return SkipNested(statement);
    SkipBare("\n#");
  }

  // Moves past the string at the cursor; false when there is none.
  bool SkipString() {
    if (At("\"\"\"") || At("'''")) {
      SkipMultiLineString(text_[i_]);
      return true;
    }
    char c = Peek(0);
    if (c != '"' && c != '\'') return false;
    SkipQuoted(c);
    return true;
  }

  // A number, boolean or date, up to the first stop character; trailing
  // blanks are not part of it.
  void SkipBare(std::string_view stops) {
    std::size_t end = i_;
    while (i_ < text_.size() && stops.find(text_[i_]) == std::string_view::npos) {
      ++i_;
      if (text_[i_ - 1] != ' ' && text_[i_ - 1] != '\t' && text_[i_ - 1] != '\r') end = i_;
    }
    i_ = end;
  }

  void SkipQuoted(char quote) {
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

  // Blanks, line ends and comments between the items of an array.
  void SkipSpace() {
    for (;;) {
      char c = Peek(0);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        Advance();
      } else if (c == '#') {
        while (i_ < text_.size() && text_[i_] != '\n') ++i_;
      } else {
        return;
      }
    }
  }

  // An array or inline table, with the strings and comments inside it. The
  // keys of an inline table that a path names become assignments of their
  // own. Iterative: the depth of outside input must not exhaust the stack.
  void SkipNested(std::size_t statement) {
    std::vector<Open> open;
    auto enter = [&](std::size_t depth, std::optional<std::size_t> named) {
      bool table = text_[i_] == '{';
      if (!table) Reach(++depth);
      open.push_back({table, depth, table ? named : std::nullopt});
      Advance();
    };
    enter(statements_[statement].path.size(), statement);
    while (!open.empty() && i_ < text_.size()) {
      SkipSpace();
      char c = Peek(0);
      if (c == ']' || c == '}') {
        Advance();
        if (open.back().statement) Finish(*open.back().statement);
        open.pop_back();
        continue;
      }
      if (c == ',') {
        ++i_;
        continue;
      }
      const Open within = open.back();
      std::size_t depth = within.depth;
      std::optional<std::size_t> named;
      if (within.table) {
        auto key = Key();
        SkipBlanks();
        if (key && Peek(0) == '=') {
          ++i_;
          SkipBlanks();
          depth += key->size();
          Reach(depth);
          if (within.statement && depth <= kMaxTOMLNesting) {
            std::vector<std::string> path = statements_[*within.statement].path;
            path.insert(path.end(), key->begin(), key->end());
            // On the line of the assignment that holds the table, so that
            // it spans no line the outer one does not.
            named = Assignment(std::move(path), false, statements_[*within.statement].first_line);
            statements_[*named].in_inline_table = true;
          }
        }
      }
      if (Peek(0) == '[' || Peek(0) == '{') {
        enter(depth, named);
        continue;
      }
      if (!SkipString()) SkipBare(",[]{}\"'\n#");
      if (named) Finish(*named);
    }
  }

  std::string_view text_;
  std::vector<TOMLStatement> statements_;
  std::size_t depth_ = 0;
  std::size_t i_ = 0;
  std::size_t line_ = 0;
};

}  // namespace

std::vector<TOMLStatement> ScanTOML(std::string_view text) { return Scanner(text).Run().statements; }

std::size_t TOMLNestingDepth(std::string_view text) { return Scanner(text).Run().depth; }

}  // namespace qb::config
