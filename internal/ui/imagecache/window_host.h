/*
 * Adapts a toolkit window to the interface the cache calls, passing each call straight on; the
 * window is held by reference, so it must outlive this object.
 */
#pragma once

#include "internal/ui/imagecache/host.h"
#include "internal/ui/toolkit/window.h"

namespace qb::imagecache {

// The application window as the cache's host.
class WindowHost final : public Host {
 public:
  explicit WindowHost(toolkit::Window& window) : window_(window) {}
  void RequestRedraw() override { window_.RequestRedraw(); }
  toolkit::TextureStore& Textures() override { return window_.Textures(); }
  std::uint64_t Frame() const override { return static_cast<std::uint64_t>(window_.Frames()); }

 private:
  toolkit::Window& window_;
};

}  // namespace qb::imagecache
