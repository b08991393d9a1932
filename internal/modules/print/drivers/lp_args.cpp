/*
 * Turns print settings into argument lists for lp, without running it. Each list opens with the
 * destination and copy count and closes with the file path, with any options for the kind of
 * document in between.
 */
#include "internal/modules/print/drivers/lp_args.h"

#include <fmt/format.h>

namespace qb::print {

std::string lpCopies(int copies) { return std::to_string(copies < 1 ? 1 : copies); }

std::optional<std::string> mediaOption(const PrintOpts& opts) {
  double width = opts.LabelWidth;
  double height = opts.LabelHeight;
  // Pixels become millimetres at 25.4 to the inch: 300 pixels at 203 dpi give 37.5, printed as 38.
  // A positive height in the options takes precedence.
  if (height <= 0 && width > 0 && opts.DPI > 0 && opts.ImageHeight > 0) height = opts.ImageHeight * 25.4 / opts.DPI;
  // Written as a negated test so that NaN sizes are refused too.
  if (!(width > 0 && height > 0)) return std::nullopt;
  // fmt rounds halves to the even number, as the media names expect.
  return fmt::format("media=Custom.{:.0f}x{:.0f}mm", width, height);
}

std::vector<std::string> imagePrintLPArgs(std::string_view address, const PrintOpts& opts, const std::string& path) {
  std::vector<std::string> args{"-d", std::string(address), "-n", lpCopies(opts.Copies)};
  if (!opts.DocumentName.empty()) {
    args.push_back("-t");
    args.push_back(opts.DocumentName);
  }
  if (auto media = mediaOption(opts)) {
    args.push_back("-o");
    args.push_back(*media);
  }
  args.push_back("-o");
  args.push_back("fit-to-page");
  args.push_back(path);
  return args;
}

std::vector<std::string> rawPrintLPArgs(std::string_view address, int copies, const std::string& path) {
  return {"-d", std::string(address), "-n", lpCopies(copies), "-o", "raw", path};
}

std::vector<std::string> pdfPrintLPArgs(std::string_view address, int copies, const std::string& path) {
  return {"-d", std::string(address), "-n", lpCopies(copies), path};
}

}  // namespace qb::print
