#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/labels/label_payload.h"
#include "internal/modules/print/printer.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/panels/print/label/label_form.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::print {
class Renderer;
}

// The Print Label screen's live preview: what tells a changed form, the
// label it is drawn for, and the texture that shows it.
namespace qb::print_panels {

// How long the form must rest before the preview is drawn again.
inline constexpr std::chrono::milliseconds kPreviewDelay{300};
// Fine enough to read on screen, coarse enough to draw at once.
inline constexpr int kPreviewDpi = 150;
// The label drawn while no printer is chosen.
inline constexpr double kPreviewWidthMM = 60;
inline constexpr double kPreviewHeightMM = 40;

// Everything a preview depends on, as one frame sees it; texts untrimmed.
// The printer and the copies are left out: they change no drawn pixel
// until the next change of these.
struct PreviewInputs {
  std::string_view productName;
  std::string_view price;
  int currency = 0;
  std::string_view title;
  std::string_view description;
  int barcode = 0;
  int layout = 0;
  std::string_view barcodeValue;
  std::size_t logoBytes = 0;
  int batch = -1;  // the batch dropdown's selection
  bool includePrintDate = true;
  BatchMode batchMode = BatchMode::kNone;
  bool showPrice = true;
  DateMode dateMode = DateMode::kToday;
  int day = 1, month = 1, year = 2000;
};

// The inputs as one text, equal for equal inputs; compared every frame.
std::string inputHash(const PreviewInputs& inputs);

// The label the preview is drawn on: the chosen printer's size when
// `printer` is a valid index, else 60 × 40 mm; always at kPreviewDpi.
print::LabelSpec previewSpec(const std::vector<print::Printer>& printers, int printer, bool sideBySide);

// One preview to draw, as the form was when it was asked for.
struct PreviewRequest {
  print::LabelPayload payload;
  print::LabelSpec spec;
};

// The label drawn and decoded for the screen; none when either step fails,
// which is logged ("preview render error", "preview decode error").
std::optional<print::Image> renderPreview(const print::Renderer& renderer, const PreviewRequest& request,
                                          const logging::Logger& logger);

// The shown preview as a texture of the window. UI thread only.
class PreviewTexture {
 public:
  PreviewTexture() = default;
  ~PreviewTexture();
  PreviewTexture(const PreviewTexture&) = delete;
  PreviewTexture& operator=(const PreviewTexture&) = delete;

  // Shows `image` instead of the one shown, which is released; on failure
  // the shown one stays.
  [[nodiscard]] Status Show(toolkit::TextureStore& textures, const print::Image& image);

  // Invalid until the first image is shown.
  const toolkit::Texture& Texture() const { return texture_; }

 private:
  toolkit::TextureStore* store_ = nullptr;
  toolkit::Texture texture_;
};

}  // namespace qb::print_panels
