#pragma once

#include <array>
#include <string>
#include <vector>

namespace marvo {

class TIniDocument;

// The nine value lists of a profile, in the order the profile settings dialog loads them.
enum class TProfileList {
  VideoSize,
  VideoBitRate,
  FrameRate,
  VideoEncoder,
  AudioBitRate,
  SampleRate,
  AudioEncoder,
  Channel,
  Volume
};
constexpr int ProfileListCount = 9;
constexpr std::array<TProfileList, ProfileListCount> AllProfileLists = {
    TProfileList::VideoSize,    TProfileList::VideoBitRate, TProfileList::FrameRate,
    TProfileList::VideoEncoder, TProfileList::AudioBitRate, TProfileList::SampleRate,
    TProfileList::AudioEncoder, TProfileList::Channel,      TProfileList::Volume};

// Key names: "VideoSize" in the profile file, "iVideoSize" for the chosen index, "paraVideoSize"
// for the parameter the converter reads.
std::string ListKey(TProfileList list);
std::string IndexKey(TProfileList list);
std::string ParaKey(TProfileList list);
// The four lists that are enabled and disabled together with the video encoder list.
bool IsVideoList(TProfileList list);

// Cuts a value list at every ",": blanks stay in the entries, two commas in a row give an empty
// entry and a trailing comma an empty last entry. An empty text gives no entries.
std::vector<std::string> SplitValueList(const std::string &value);

// A list as a box offers it: not offered means the box is cleared and disabled.
struct TValueList {
  bool Offered = false;
  std::vector<std::string> Entries;
};

// "null" is never offered. An empty text is not offered for the encoder, audio, channel and volume
// lists; for frame size, video bit rate and frame rate it gives an offered list without entries.
TValueList ParseValueList(TProfileList list, const std::string &value);

// All nine lists of one profile, as read from its profile-file section (missing keys read "null").
struct TProfileLists {
  std::array<TValueList, ProfileListCount> Lists;

  const TValueList &operator[](TProfileList list) const { return Lists[static_cast<size_t>(list)]; }
  TValueList &operator[](TProfileList list) { return Lists[static_cast<size_t>(list)]; }
  // The four video boxes are usable only when the video encoder list has entries.
  bool VideoEnabled() const { return !(*this)[TProfileList::VideoEncoder].Entries.empty(); }
  // Whether the box of `list` is enabled once the lists are loaded.
  bool BoxEnabled(TProfileList list) const;
  // Entry at `index`, empty for an index outside the list (nothing selected).
  std::string EntryAt(TProfileList list, int index) const;
  // `index` when it names an entry of the list, otherwise -1.
  int ValidIndex(TProfileList list, int index) const;
};

TProfileLists ReadProfileLists(const TIniDocument &profileFile, int profileIndex);

}  // namespace marvo
