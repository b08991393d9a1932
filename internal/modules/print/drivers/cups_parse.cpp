/*
 * Turns the text printed by lpstat and ipptool into printers, states, job numbers and yes-or-no
 * answers. The lpstat readers look for fixed English phrases, so they need output in the C locale.
 * The ipptool readers reduce a listing to key and value pairs and compare keys together with the
 * type in parentheses. Nothing is kept between calls. The helpers and splitPrinterLine return
 * views into the caller's text, which must outlive them.
 */
#include "internal/modules/print/drivers/cups_parse.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <utility>

#include "internal/base/text.h"

namespace qb::print {
namespace {

// The trailing blank matters: without it "printers are all here" would pass as a queue line.
constexpr std::string_view kPrinterPrefix = "printer ";
constexpr std::string_view kDefaultPrefix = "system default destination: ";

// The lines of a text, without their line ends ("\n", or "\r\n").
std::vector<std::string_view> Lines(std::string_view text) {
  // A final line end adds no empty line: "a\n" gives one line, while "a\n\nb" gives three, the
  // middle one empty.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

using KeyValue = std::pair<std::string_view, std::string_view>;

// A "key = value" line of ipptool, trimmed and cut at the first " = ".
std::optional<KeyValue> SplitKeyValue(std::string_view line) {
  // Trimming comes first, so "job-name (name) = " with nothing after it loses its last blank,
  // holds no " = " and is no pair. A value is therefore never empty.
  line = TrimSpace(line);
  auto separator = line.find(" = ");
  if (separator == std::string_view::npos) return std::nullopt;
  return KeyValue{TrimSpace(line.substr(0, separator)), TrimSpace(line.substr(separator + 3))};
}

// Order and repeated keys are kept, since some readers take the first match and others look at
// them all. The attributes of the request that ipptool echoes are included.
std::vector<KeyValue> KeyValues(std::string_view output) {
  std::vector<KeyValue> pairs;
  for (std::string_view line : Lines(output)) {
    if (auto pair = SplitKeyValue(line)) pairs.push_back(*pair);
  }
  return pairs;
}

struct StateName {
  std::string_view ipp;
  std::string_view reported;
};
// A state is matched as a number or as a keyword, whichever the listing shows. Held and stopped
// jobs share the word of the plain state: "4" gives "submitted" just as "3" does.
constexpr std::array<StateName, 15> kJobStates = {{
    {"3", "submitted"},  {"4", "submitted"},  {"pending", "submitted"},   {"pending-held", "submitted"},
    {"5", "processing"}, {"6", "processing"}, {"processing", "processing"}, {"processing-stopped", "processing"},
    {"7", "cancelled"},  {"canceled", "cancelled"},
    {"8", "failed"},     {"aborted", "failed"},
    {"9", "completed"},  {"completed", "completed"},
}};

}  // namespace

// The order of the words decides, not their place in the line: " disabled" is tried only when " is
// " gives no split. A word at position 0 would leave an empty name and is passed over. Skipping
// one byte drops just the leading blank, so "Bar now printing Bar-7." gives "Bar" and "now
// printing Bar-7.".
std::optional<PrinterLine> splitPrinterLine(std::string_view rest) {
  // A busy queue reads "C now printing C-11.  enabled since …", with neither
  // of the other words.
  for (std::string_view word : {" is ", " disabled", " now printing "}) {
    auto split = rest.find(word);
    if (split == std::string_view::npos || split == 0) continue;
    return PrinterLine{rest.substr(0, split), rest.substr(split + 1)};
  }
  return std::nullopt;
}

std::vector<PrinterInfo> parseLpstatPrinters(std::string_view output) {
  std::vector<PrinterInfo> printers;
  for (std::string_view line : Lines(output)) {
    if (line.size() < kPrinterPrefix.size() || !line.starts_with(kPrinterPrefix)) continue;
    auto parts = splitPrinterLine(line.substr(kPrinterPrefix.size()));
    if (!parts) continue;
    PrinterInfo info;
    info.Name = std::string(parts->name);
    // Only the state words are searched, so a queue whose name contains "disabled" can still be
    // online.
    info.IsOnline = parts->remainder.find("disabled") == std::string_view::npos;
    printers.push_back(std::move(info));
  }
  return printers;
}

std::optional<std::string> parseLpstatDefault(std::string_view output) {
  for (std::string_view line : Lines(output)) {
    if (line.starts_with(kDefaultPrefix)) return std::string(TrimSpace(line.substr(kDefaultPrefix.size())));
  }
  return std::nullopt;
}

std::vector<PrinterInfo> parseLpstat(std::string_view output) {
  auto printers = parseLpstatPrinters(output);
  auto default_name = parseLpstatDefault(output);
  for (auto& printer : printers) {
    printer.Driver = std::string(kOSDriverID);
    // The whole name must match. Without a default line no printer is marked.
    printer.IsDefault = default_name && printer.Name == *default_name;
  }
  return printers;
}

bool lpstatHasNoDestinations(std::string_view output) {
  return std::ranges::any_of(Lines(output),
                             [](std::string_view line) { return line == "lpstat: No destinations added."; });
}

PrinterStatus parseLpstatStatus(std::string_view output, std::string_view address) {
  PrinterStatus status;
  // Where the printer's own line starts: the start of the output or of a line.
  std::string prefix = std::string(kPrinterPrefix) + std::string(address);
  std::size_t start = std::string_view::npos;
  // Walks by offset instead of using Lines, because the reason is read later from the text that
  // follows the printer's line.
  for (std::size_t at = 0; at < output.size();) {
    if (output.substr(at).starts_with(prefix)) {
      start = at;
      break;
    }
    auto end = output.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (start == std::string_view::npos) {
    status.Error = "printer not found in lpstat output";
    return status;
  }
  std::string_view from_printer = output.substr(start);
  std::string_view printer_line = from_printer.substr(0, from_printer.find('\n'));
  if (printer_line.find("disabled") == std::string_view::npos) {
    status.Online = true;
    return status;
  }
  // The search covers the following lines too, as lpstat puts these words below the printer's
  // line. Returning here leaves out whatever else follows them.
  if (from_printer.find("reason unknown") != std::string_view::npos) {
    status.Error = "reason unknown";
    return status;
  }
  // The reason lines follow a line that ends in "-".
  for (std::size_t at = 0; at < from_printer.size();) {
    auto end = from_printer.find('\n', at);
    std::string_view line = from_printer.substr(at, end == std::string_view::npos ? end : end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.ends_with('-')) {
      // Everything after the dash line becomes the reason, so several lines stay together. A dash
      // that ends the output has nothing below it and sets no reason.
      if (end != std::string_view::npos) status.Error = std::string(TrimSpace(from_printer.substr(end + 1)));
      break;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return status;
}

const Error ErrJobStateUnavailable = Error::Sentinel("job state unavailable");

// The message in parentheses stays in the value, which is why callers test it with starts_with. No
// value means that the listing shows no answer from the scheduler.
std::optional<std::string> parseIPPStatusCode(std::string_view output) {
  for (const auto& [key, value] : KeyValues(output)) {
    if (key == "status-code") return std::string(value);
  }
  return std::nullopt;
}

// The echoed request is searched as well, so the requests that feed this must send no job-name of
// their own. The comparison is exact and minds case.
bool cupsJobNameMatches(std::string_view output, std::string_view document) {
  return std::ranges::any_of(KeyValues(output), [&](const auto& pair) {
    return (pair.first == "job-name (nameWithoutLanguage)" || pair.first == "job-name (name)") &&
           pair.second == document;
  });
}

std::vector<IPPJobCandidate> parseIPPJobCandidates(std::string_view output, std::string_view document) {
  // The response's jobs follow its status code, one attribute group each,
  // with a separator line between groups.
  std::optional<std::int64_t> found;
  // Jobs listed without a name, in listing order; those older than the named match are dropped at
  // the end.
  std::vector<std::int64_t> nameless;
  std::optional<std::int64_t> number;
  bool named = false;
  bool has_name = false;
  // Closes one job's group. The name may come before or after the number, so nothing is decided
  // until the group ends.
  auto endGroup = [&] {
    if (number && named && (!found || *number > *found)) found = number;
    if (number && !has_name) nameless.push_back(*number);
    number.reset();
    named = false;
    has_name = false;
  };
  // The echoed request comes before the status code with no separator between, so its attributes
  // would otherwise fall into the first job's group.
  bool response = false;
  for (std::string_view line : Lines(output)) {
    if (TrimSpace(line) == "-- separator --") {
      endGroup();
      continue;
    }
    auto pair = SplitKeyValue(line);
    if (!pair) continue;
    const auto [key, value] = *pair;
    if (key == "status-code") response = true;
    if (!response) continue;
    if (key == "job-id (integer)") {
      std::int64_t parsed = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      // The whole value must be a positive number: "12x" or an overflow sets none, and a group
      // without a number yields no job.
      if (error == std::errc() && end == value.data() + value.size() && parsed > 0) number = parsed;
    } else if (key == "job-name (nameWithoutLanguage)" || key == "job-name (name)") {
      has_name = true;
      named = named || value == document;
    }
  }
  // No separator follows the last group, so it is closed here.
  endGroup();
  std::vector<IPPJobCandidate> candidates;
  for (std::int64_t n : nameless) {
    // A nameless job newer than the named one may be a later job of the same name, so it has to be
    // asked about; an older one could not win.
    if (!found || n > *found) candidates.push_back({.number = n});
  }
  std::ranges::sort(candidates, std::ranges::greater{}, &IPPJobCandidate::number);
  // Goes last without another sort, as its number is below all those kept. cupsIPPFindJob thus
  // returns it only after the newer ones have been ruled out.
  if (found) candidates.push_back({.number = *found, .named = true});
  return candidates;
}

[[nodiscard]] Result<std::string> parseIPPJobState(std::string_view output) {
  for (const auto& [key, value] : KeyValues(output)) {
    // Values missing from the table do not end the search; a later job-state line can still
    // decide.
    if (key != "job-state (enum)") continue;
    for (const auto& state : kJobStates) {
      if (value == state.ipp) return std::string(state.reported);
    }
  }
  return Fail(ErrJobStateUnavailable);
}

bool parseIPPJobIncoming(std::string_view output) {
  return std::ranges::any_of(KeyValues(output), [](const auto& pair) {
    // The key is matched by its start because the type after it differs between one reason and
    // several, and the value is searched because several reasons share one line.
    return pair.first.starts_with("job-state-reasons") && pair.second.find("job-incoming") != std::string_view::npos;
  });
}

bool isNotFound(const Error& error) {
  // Compared without case: exec reports "No such file or directory".
  const std::string text = AsciiLower(error.Message());
  // The text is in lower case by now, so the phrases must be too.
  return text.find("not found") != std::string::npos || text.find("no such file") != std::string::npos;
}

}  // namespace qb::print
