#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/labels/label_payload.h"

// The stored JSON forms of a label job's content and size. Reading matches
// keys without regard to case and ignores unknown ones; what cannot be read
// is left empty rather than failing, so one bad column never hides a job.
namespace qb::print {

[[nodiscard]] Result<std::string> EncodeLabelPayload(const LabelPayload& payload);
[[nodiscard]] Result<std::string> EncodeLabelSpec(const LabelSpec& spec);
LabelPayload DecodeLabelPayload(std::string_view json);
LabelSpec DecodeLabelSpec(std::string_view json);

}  // namespace qb::print
