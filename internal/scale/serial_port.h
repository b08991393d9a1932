#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::scale {

// "serial port closed": the port was closed, also while a call waited on it.
extern const Error ErrPortClosed;
// "serial port gone": the device hung up or was removed; the port is of no
// further use, though the device may come back at its path.
extern const Error ErrPortGone;

// An open serial port in raw mode. Reads, writes and discards may come from
// any task, one at a time; Close may come at any moment and wakes them.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Drops what has arrived and not been read yet. Fails with ErrPortGone
  // (as Write does) when the device has gone.
  [[nodiscard]] virtual Status DiscardInput() = 0;
  // Writes every byte, waiting a short while for room when the line is full.
  [[nodiscard]] virtual Status Write(std::string_view bytes) = 0;
  // Waits for bytes until `ctx` ends and reads what has arrived into `into`;
  // 0 at the end of input (the device has hung up). The context's error when
  // it ended first.
  [[nodiscard]] virtual Result<std::size_t> ReadSome(const Context& ctx, std::span<char> into) = 0;
  // Once; later calls and every call after it fail with ErrPortClosed.
  virtual void Close() = 0;
};

// Opens the terminal device at `path` at `baud`: 8 data bits, no parity, one
// stop bit, no flow control, raw. The path must resolve to a terminal under
// "/dev/", and the baud must be a standard rate. A failure wraps
// ErrNotConfigured and names port and baud: "scale: not configured: <why>
// (port=<path> baud=<baud>)".
[[nodiscard]] Result<std::unique_ptr<SerialPort>> openSerialPort(std::string_view path, int baud);

}  // namespace qb::scale
