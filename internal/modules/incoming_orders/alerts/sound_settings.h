#pragma once

#include <map>
#include <string>
#include <string_view>

#include "internal/config/provider.h"

namespace qb::incoming_orders {

// The sound keys of the "incoming_orders" section, read afresh for every
// alert so that a change on the settings screen counts at the next one.
struct SoundSettings {
  double Volume = 0.9;  // master volume; not above 0 gives 0.9, above 1 gives 1
  std::string FilePath;  // sound_file_path: every channel without its own
  std::map<std::string, std::string, std::less<>> ChannelFiles;  // by configuration key

  static SoundSettings FromConfig(const config::Provider& cfg);

  // The file for the channel's orders, or "" for the synthesised tones.
  std::string customSoundPath(std::string_view channel) const;
};

// The configuration key of each channel's own sound.
const std::map<std::string, std::string, std::less<>>& channelSoundKeys();

}  // namespace qb::incoming_orders
