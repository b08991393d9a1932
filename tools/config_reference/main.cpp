// Prints the README's configuration section from the keys table; with
// --check FILE fails when FILE's section differs from it, and with --update
// FILE writes it there.
#include <cstdio>
#include <string>
#include <string_view>

#include "internal/fsx/files.h"
#include "tools/config_reference/config_reference.h"

namespace {

constexpr std::string_view kUsage = "usage: config-reference [--check README.md | --update README.md]\n";

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::fputs((message + "\n").c_str(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qb::config_reference;
  if (argc == 1) {
    std::fputs(Section().c_str(), stdout);
    return 0;
  }
  const std::string_view mode = argv[1];
  // Both modes need exactly one file, and a wrong call ends with status 1 like any other failure.
  if (argc != 3 || (mode != "--check" && mode != "--update")) return Fail(std::string(kUsage));
  const std::string path = argv[2];
  auto text = qb::fsx::ReadFile(path);
  if (!text) return Fail(path + ": " + text.error().Message());
  // Both modes build the whole updated text first and compare it with the file, so a check passes
  // exactly when an update would change nothing.
  auto updated = WithSection(*text);
  if (!updated) return Fail(path + " lacks the lines that open and close its configuration section:\n" +
                            std::string(kBegin) + "\n" + std::string(kEnd));
  if (mode == "--update") {
    // A file already up to date is left untouched.
    if (*updated == *text) return 0;
    // The mode is octal: the owner may write, everyone may read.
    auto written = qb::fsx::RewriteFileAtomic(path, *updated, 0644);
    return written ? 0 : Fail(path + ": " + written.error().Message());
  }
  // Only --check gets here, and it never writes.
  if (*updated == *text) return 0;
  return Fail(path + "'s configuration section differs from the keys table (internal/config/keys.cpp).\n" +
              "Write it again with:\n  cmake --build build --target config-reference && "
              "build/tools/config_reference/config-reference --update README.md");
}
