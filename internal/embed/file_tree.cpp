/*
 * Answers listing and lookup by scanning a flat list of files; folders exist only as path
 * prefixes.
 */
#include "internal/embed/file_tree.h"

#include <algorithm>

namespace qb::embed {

FileTree::FileTree(std::initializer_list<File> files) : files_(files) {}

FileTree::FileTree(std::vector<File> files) : files_(std::move(files)) {}

std::vector<std::string> FileTree::List(std::string_view dir) const {
  std::string prefix(dir);
  // The slash keeps "fonts" from matching "fonts2/a.ttf". The root keeps an empty prefix, which
  // every path matches.
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  std::vector<std::string> names;
  for (const File& file : files_) {
    if (!file.path.starts_with(prefix)) continue;
    std::string_view rest = file.path.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos) continue;
    names.emplace_back(rest);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<File> FileTree::Find(std::string_view path) const {
  for (const File& file : files_) {
    // With duplicate paths the first one wins.
    if (file.path == path) return file;
  }
  return std::nullopt;
}

}  // namespace qb::embed
