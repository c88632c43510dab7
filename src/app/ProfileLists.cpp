/*
 * Names the keys of a profile's lists and reads their texts from the profile file into boxes.
 * ReadProfileLists fetches each text, ParseValueList decides whether it is offered, and
 * SplitValueList cuts it into entries. The lookups by index then work on that result alone,
 * without going back to the file.
 */
#include "app/ProfileLists.h"

#include "app/IniFile.h"
#include "app/ProfileCatalogue.h"

namespace marvo {

std::string ListKey(TProfileList list) {
  switch (list) {
    case TProfileList::VideoSize:
      return "VideoSize";
    case TProfileList::VideoBitRate:
      return "VideoBitRate";
    case TProfileList::FrameRate:
      return "FrameRate";
    case TProfileList::VideoEncoder:
      return "VideoEncoder";
    case TProfileList::AudioBitRate:
      return "AudioBitRate";
    case TProfileList::SampleRate:
      return "SampleRate";
    case TProfileList::AudioEncoder:
      return "AudioEncoder";
    case TProfileList::Channel:
      return "Channel";
    case TProfileList::Volume:
      return "Volume";
  }
  return std::string();
}

std::string IndexKey(TProfileList list) {
  return "i" + ListKey(list);
}

std::string ParaKey(TProfileList list) {
  return "para" + ListKey(list);
}

bool IsVideoList(TProfileList list) {
  return list == TProfileList::VideoSize || list == TProfileList::VideoBitRate || list == TProfileList::FrameRate ||
         list == TProfileList::VideoEncoder;
}

std::vector<std::string> SplitValueList(const std::string &value) {
  std::vector<std::string> entries;
  if (value.empty()) return entries;
  std::string current;
  for (char c : value) {
    if (c == ',') {
      entries.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The text after the last comma is added here, even when empty: "a,,b," gives "a", "", "b" and
  // "".
  entries.push_back(current);
  return entries;
}

TValueList ParseValueList(TProfileList list, const std::string &value) {
  TValueList result;
  if (value == "null") return result;
  const bool emptyMeansNull =
      list != TProfileList::VideoSize && list != TProfileList::VideoBitRate && list != TProfileList::FrameRate;
  if (value.empty() && emptyMeansNull) return result;
  result.Offered = true;
  result.Entries = SplitValueList(value);
  return result;
}

bool TProfileLists::BoxEnabled(TProfileList list) const {
  // A video box follows the encoder's entries and not its own Offered flag, so a frame size of
  // "null" still leaves its box enabled beside a filled encoder list.
  if (IsVideoList(list)) return VideoEnabled();
  return (*this)[list].Offered;
}

std::string TProfileLists::EntryAt(TProfileList list, int index) const {
  const int valid = ValidIndex(list, index);
  return valid < 0 ? std::string() : (*this)[list].Entries[static_cast<size_t>(valid)];
}

int TProfileLists::ValidIndex(TProfileList list, int index) const {
  const auto &entries = (*this)[list].Entries;
  // The sign is tested before the cast, which would turn -1 into a huge unsigned number. An empty
  // list has no valid index.
  return index >= 0 && static_cast<size_t>(index) < entries.size() ? index : -1;
}

TProfileLists ReadProfileLists(const TIniDocument &profileFile, int profileIndex) {
  const std::string section = ProfileSectionName(profileIndex);
  TProfileLists lists;
  // A missing key reads as "null" and a key without text as "", which ParseValueList tells apart
  // for three of the lists.
  for (TProfileList list : AllProfileLists)
    lists[list] = ParseValueList(list, profileFile.ReadString(section, ListKey(list), "null"));
  return lists;
}

}  // namespace marvo
