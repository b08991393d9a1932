/*
 * Builds the error that reads and streams return at once, without waiting on the context or
 * touching the queue.
 */
#include "internal/scale/unconfigured_driver.h"

namespace qb::scale {

Error UnconfiguredDriver::Why() const { return ErrNotConfigured.Retexted(ErrNotConfigured.Message() + ": " + reason_); }

ReadResult UnconfiguredDriver::Read(const Context&) { return {.reading = {}, .error = Why()}; }

Error UnconfiguredDriver::Stream(const Context&, ReadingQueue&) { return Why(); }

}  // namespace qb::scale
