#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// How the alert section's steppers show what the file holds, and what they
// write back, in the forms the order monitor reads.
namespace qb::settings {

inline constexpr int kVolumeMin = 10, kVolumeMax = 100, kVolumeDefault = 90;
inline constexpr int kRepeatMin = 0, kRepeatMax = 120;
inline constexpr int kPollMin = 5, kPollMax = 60, kPollDefault = 10;

// The stored fraction as a percentage, its fraction dropped; 90 for none.
// A value outside the stepper's bounds is shown as it is.
int VolumeShown(double stored);
// The percentage as the fraction the monitor plays at: 85 is 0.85.
double VolumeWritten(int shown);
// Seconds between repeats; a negative value (sound once) shows as 0.
int RepeatShown(std::int64_t stored);
// 0 on the stepper means once, which the monitor reads from -1 (its 0 means
// the 20 s default).
std::int64_t RepeatWritten(int shown);
// Seconds between polls; below the stepper's least, its default.
int PollShown(std::int64_t stored);

// The order channels with a sound of their own, in the order the rows show
// them.
struct ChannelSound {
  std::string_view key;
  std::string_view name;
};
inline constexpr std::array<ChannelSound, 5> kChannelSounds{{
    {"incoming_orders.sound_quarn_menu", "Quarn Menu"},
    {"incoming_orders.sound_marketplace", "Marketplace"},
    {"incoming_orders.sound_chowdeck", "Chowdeck"},
    {"incoming_orders.sound_chat", "Chat"},
    {"incoming_orders.sound_custom_channel", "Assisted"},
}};
inline constexpr std::string_view kDefaultSoundKey = "incoming_orders.sound_file_path";
inline constexpr std::string_view kBuiltInChime = "Built-in chime";

}  // namespace qb::settings
