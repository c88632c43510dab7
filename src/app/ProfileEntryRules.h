#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marvo {

// How an entry chosen in a profile's list becomes the parameter the converter reads. Each function
// answers nothing for an entry outside its rule; the caller then leaves the stored parameter as it
// was.

// Video codec display name -> engine name ("MPEG-4" -> "mpeg4", "H264" -> "libx264", ...), matched
// on the lower-case form of the entry.
std::optional<std::string> VideoEngineName(const std::string &displayName);
// Audio codec display name -> engine name ("MP3" -> "libmp3lame", "AAC" -> "libfaac", ...).
std::optional<std::string> AudioEngineName(const std::string &displayName);
// The whole tables as (lower-case display name, engine name) rows.
const std::vector<std::pair<std::string, std::string>> &VideoCodecTable();
const std::vector<std::pair<std::string, std::string>> &AudioCodecTable();

// True for the H.264 entry, whose choice also copies the profile's H.264 tuning keys.
bool IsH264Entry(const std::string &displayName);

// "as source" -> "as source", "mono 1 channel" -> "1", "stereo 2 channels" -> "2" (exact texts).
std::optional<std::string> ChannelParameter(const std::string &entry);

// "100%" -> "256": the entry without its last character is a percentage; 25, 50, 75, 100, 125, 150,
// 175, 200, 250, 300, 350 and 400 give percentage * 256 / 100, other numbers nothing. Throws
// EConvertError when the rest is not an integer (an empty entry included).
std::optional<std::string> VolumeParameter(const std::string &entry);

}  // namespace marvo
