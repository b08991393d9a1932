/*
 * Reads the alert volume and sound files from the configuration and picks the file for a channel;
 * one table of channels and keys serves both the reading and the lookup.
 */
#include "internal/modules/incoming_orders/alerts/sound_settings.h"

namespace qb::incoming_orders {

const std::map<std::string, std::string, std::less<>>& channelSoundKeys() {
  static const std::map<std::string, std::string, std::less<>> keys = {
      {"quarn_menu", "sound_quarn_menu"}, {"marketplace", "sound_marketplace"},
      {"chowdeck", "sound_chowdeck"},     {"chat", "sound_chat"},
      {"assisted", "sound_custom_channel"}, {"custom", "sound_custom_channel"},
  };
  return keys;
}

SoundSettings SoundSettings::FromConfig(const config::Provider& cfg) {
  SoundSettings s;
  const double volume = cfg.GetFloat("sound_volume");
  s.Volume = volume <= 0 ? 0.9 : volume > 1 ? 1.0 : volume;
  s.FilePath = cfg.GetString("sound_file_path");
  // Two channels share sound_custom_channel, so six channels fill five entries.
  for (const auto& [channel, key] : channelSoundKeys()) s.ChannelFiles[key] = cfg.GetString(key);
  return s;
}

std::string SoundSettings::customSoundPath(std::string_view channel) const {
  if (!channel.empty()) {
    const auto key = channelSoundKeys().find(channel);
    if (key != channelSoundKeys().end()) {
      const auto file = ChannelFiles.find(key->second);
      // An empty path counts as not set, so the channel falls through to the common file, as an
      // unknown channel does.
      if (file != ChannelFiles.end() && !file->second.empty()) return file->second;
    }
  }
  return FilePath;
}

}  // namespace qb::incoming_orders
