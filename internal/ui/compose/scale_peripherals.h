#pragma once

#include <vector>

#include "internal/modules/connect/endpoints/diagnostics.h"

namespace qb::scale {
class Module;
}

namespace qb::compose {

// The scale as the cloud link's heartbeat lists it: nothing without a module
// or while the scale is not enabled; else one "scale", named "Scale (manual
// entry)" for the mock and "Scale (<protocol>)[ on <port>]" otherwise,
// connected unless no working driver could be built.
std::vector<connect::Peripheral> scalePeripherals(const scale::Module* module);

}  // namespace qb::compose
