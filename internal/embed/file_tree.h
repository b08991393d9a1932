#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::embed {

// One file compiled into the program.
struct File {
  std::string_view path;  // relative to the embedded root, "/"-separated
  std::span<const std::byte> data;

  std::string_view Text() const {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
  }
};

// A read-only tree of files compiled into the program (see qb_embed in CMake).
class FileTree {
 public:
  FileTree(std::initializer_list<File> files);
  explicit FileTree(std::vector<File> files);

  // The names of the regular files directly inside `dir` ("" is the root),
  // in ascending byte order. Empty when the folder holds none.
  std::vector<std::string> List(std::string_view dir) const;
  std::optional<File> Find(std::string_view path) const;

 private:
  std::vector<File> files_;
};

}  // namespace qb::embed
