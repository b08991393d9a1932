// The sections that print codes: the order's barcode, digital artifacts and
// the feedback QR code. A code that cannot be generated is left out; the
// page keeps its measured length.
#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/layouts/text_blocks.h"
#include "internal/modules/print/render/barcode.h"
#include "internal/modules/print/render/length.h"

namespace qb::print {
namespace {

constexpr TextStyle kCodeCaption = Regular(7);
constexpr TextStyle kArtifactLabel = Bold(9);
constexpr TextStyle kArtifactCode = Bold(13);
constexpr std::string_view kDefaultFeedbackCaption = "Scan for feedback & ordering";

// Draws the code centred in the content at row y; false when it cannot be
// generated.
bool drawCode(Canvas area, std::string_view type, std::string_view data, int y, int width,
              int boxWidth, int boxHeight) {
  Result<Image> code = generateBarcode(type, data, boxWidth, boxHeight);
  if (!code) return false;
  drawImageOver(area, *code, area.Bounds().x0 + (width - code->Width()) / 2, y);
  return true;
}

struct BarcodeBox {
  std::string_view symbology;
  int width = 0;
  int height = 0;
};

// Only "qr" gets the tall box; only "code128" a linear code.
BarcodeBox barcodeBox(std::string_view type, int width, int dpi) {
  if (type == "qr") return {"qr", width / 2, px(20, dpi)};
  return {type == "code128" ? "code128" : "qr", width * 3 / 4, px(12, dpi)};
}

std::string_view feedbackCaption(const feedbackQRSection& s) {
  return s.caption.empty() ? kDefaultFeedbackCaption : std::string_view(s.caption);
}

}  // namespace

int receiptBarcodeSection::Height(int width, int dpi, ReceiptFonts&) {
  if (data.empty()) return 0;
  return barcodeBox(barcodeType, width, dpi).height + px(2, dpi);
}

int receiptBarcodeSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts&) {
  if (data.empty()) return y;
  const BarcodeBox box = barcodeBox(barcodeType, width, dpi);
  if (!drawCode(area, box.symbology, data, y, width, box.width, box.height)) return y;
  return y + box.height + px(2, dpi);
}

int digitalArtifactSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  int h = 0;
  for (const ReceiptDigitalArtifact& artifact : digitalArtifacts) {
    if (!artifact.Label.empty())
      h += measureTextBlockHeight(fonts, kArtifactLabel, artifact.Label, width);
    if (!artifact.CodeText.empty())
      h += measureTextBlockHeight(fonts, kArtifactCode, artifact.CodeText, width);
    if (!artifact.QRPayload.empty()) h += px(20, dpi);
    if (!artifact.Instructions.empty())
      h += measureTextBlockHeight(fonts, kCodeCaption, artifact.Instructions, width);
    h += px(2, dpi);
  }
  return h;
}

int digitalArtifactSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  const int x = area.Bounds().x0;
  for (const ReceiptDigitalArtifact& artifact : digitalArtifacts) {
    if (!artifact.Label.empty())
      y = drawCentredBlock(area, fonts, kArtifactLabel, artifact.Label, x, y, width);
    if (!artifact.CodeText.empty())
      y = drawCentredBlock(area, fonts, kArtifactCode, artifact.CodeText, x, y, width);
    if (!artifact.QRPayload.empty()) {
      // The code keeps its room even when it cannot be generated, so the
      // instructions stay where they were measured.
      drawCode(area, "qr", artifact.QRPayload, y, width, px(20, dpi), px(20, dpi));
      y += px(20, dpi);
    }
    if (!artifact.Instructions.empty())
      y = drawCentredBlock(area, fonts, kCodeCaption, artifact.Instructions, x, y, width);
    y += px(2, dpi);
  }
  return y;
}

int feedbackQRSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  if (address.empty()) return 0;
  return px(2, dpi) + px(1, dpi) +
         measureTextBlockHeight(fonts, kCodeCaption, feedbackCaption(*this), width) + px(22, dpi);
}

int feedbackQRSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  if (address.empty()) return y;
  const int below =
      drawCentredBlock(area, fonts, kCodeCaption, feedbackCaption(*this), area.Bounds().x0, y, width);
  const int top = below + px(1, dpi);
  if (!drawCode(area, "qr", address, top, width, px(22, dpi), px(22, dpi))) return top;
  return top + px(22, dpi) + px(2, dpi);
}

}  // namespace qb::print
