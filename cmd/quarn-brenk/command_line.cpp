/*
 * Turns an argument list into a Parsed value, driven by one table of flag names, help texts and
 * Options members. ParseCommandLine walks the arguments from left to right and looks each name up
 * in that table, and Usage prints the same table, so a flag that parses is also listed. Help and
 * errors return early with their text in diagnostics; printing it and choosing the exit code are
 * left to the caller.
 */
#include "cmd/quarn-brenk/command_line.h"

#include <array>
#include <optional>

namespace qb::cli {
namespace {

struct FlagSpec {
  std::string_view name;
  std::string_view help;
  // A pointer to member lets one loop set whichever bool a flag names. A new flag needs a bool in
  // Options, a row in kFlags and a larger array size.
  bool Options::*field;
};

// In name order, as the usage text lists them.
constexpr std::array<FlagSpec, 6> kFlags{{
    {"debug", "enable debug logging and allocate a console on Windows", &Options::debug},
    {"headless", "run without GUI (service mode)", &Options::headless},
    {"no-persist-auth",
     "do not keep the kiosk sign-in across restarts (non-production profiles only, where it is on by default)",
     &Options::no_persist_auth},
    {"paths", "print config/data paths for the active profile and exit", &Options::paths},
    {"stop-running", "stop the running instance for the active profile and exit", &Options::stop_running},
    {"version", "print version and exit", &Options::version},
}};

std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == f) return false;
  }
  return std::nullopt;
}

// Starts from a fresh Parsed, so flags read before the bad one are dropped: "-headless -colour"
// returns with headless still false.
Parsed Bad(std::string_view program, const std::string& message) {
  Parsed parsed;
  parsed.outcome = Outcome::kBad;
  parsed.diagnostics = message + "\n" + Usage(program);
  return parsed;
}

}  // namespace

std::string Usage(std::string_view program) {
  std::string text = "Usage of " + std::string(program) + ":\n";
  for (const FlagSpec& flag : kFlags) {
    text += "  -" + std::string(flag.name) + "\n    \t" + std::string(flag.help) + "\n";
  }
  return text;
}

Parsed ParseCommandLine(std::string_view program, std::span<const std::string> args) {
  Parsed parsed;
  for (const std::string& arg : args) {
    // A lone "-" is too short to be a flag and ends them too, without an error.
    if (arg.size() < 2 || arg[0] != '-') break;  // first non-flag argument ends the flags
    std::string_view body = std::string_view(arg).substr(1);
    if (body[0] == '-') {
      body.remove_prefix(1);
      if (body.empty()) break;  // "--" ends the flags
    }
    // Catches "---x", whose body is still "-x" after two dashes are gone, and "-=1", which has no
    // name.
    if (body.empty() || body[0] == '-' || body[0] == '=') return Bad(program, "bad flag syntax: " + arg);

    std::string_view name = body;
    // Stays unset for "-debug", which means true, while "-debug=" gives an empty value that
    // ParseBool rejects.
    std::optional<std::string_view> value;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
    }
    if (name == "help" || name == "h") {
      parsed.outcome = Outcome::kHelp;
      parsed.diagnostics = Usage(program);
      return parsed;
    }
    const FlagSpec* spec = nullptr;
    for (const FlagSpec& flag : kFlags) {
      if (flag.name == name) spec = &flag;
    }
    if (spec == nullptr) return Bad(program, "flag provided but not defined: -" + std::string(name));
    bool on = true;
    if (value) {
      auto parsed_value = ParseBool(*value);
      if (!parsed_value) {
        return Bad(program, "invalid boolean value \"" + std::string(*value) + "\" for -" + std::string(name) +
                                ": parse error");
      }
      on = *parsed_value;
    }
    // A repeated flag overwrites the earlier one: "-debug -debug=false" leaves debug off.
    parsed.options.*(spec->field) = on;
  }
  return parsed;
}

}  // namespace qb::cli
