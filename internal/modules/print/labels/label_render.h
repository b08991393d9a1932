#pragma once

#include <cstdint>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/labels/label_payload.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/renderer.h"

namespace qb::print {

// The resolution a label is drawn at when its spec gives none.
inline constexpr int kDefaultLabelDpi = 203;

// One label as a PNG (encodePNGPage) at the LabelSpec's resolution: a white canvas of
// integer part of (mm / 25.4 × dpi) pixels each way with a light dot grid,
// the parts placed by the side-by-side layout when the LabelSpec's layout is
// exactly "sidebyside" and by the column layout otherwise, every text sized
// to fill its zone. Reads only the payload's drawn fields and the LabelSpec.
//
// A logo that cannot be decoded is left out and a barcode that cannot be
// generated leaves its zone white; neither fails the label. Errors:
// "label size out of range: <cause>" for a resolution outside 72 to 1200 dpi
// or a canvas beyond the renderer's pixel bound, and "encode PNG: <cause>",
// among others for a side of 0 pixels.
//
// Safe to call from several threads with one renderer: each call makes its
// own canvas and faces.
[[nodiscard]] Result<PNGPage> RenderLabel(const Renderer& renderer, const LabelPayload& payload,
                                              const LabelSpec& spec);

}  // namespace qb::print
