#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/SoundTrackChoice.h"
#include "app/SourceFileRecord.h"

namespace marvo {

// A queue file that cannot be used: unreadable, damaged, or written by a newer version. The message
// names the file and what is wrong; nothing was changed when it is raised.
class EQueueFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A batch prepared once and run later or elsewhere: the rows with their edits, the profile with the
// user's choices for it, the output folder and the priority. Stored as an INI text a person can read
// and edit (see docs/manual.md, "Queue files"). Paths are written absolute and also relative to the queue's
// folder; a queue moved together with its files finds them by the relative names.
struct TQueue {
  static constexpr int FormatVersion = 1;

  // Catalogue index; RawProfile converts with EngineOptions only.
  static constexpr int RawProfile = -1;
  int Profile = 0;
  // The profile's [formatInfoN] keys of the user settings as they were when the queue was saved.
  std::vector<std::pair<std::string, std::string>> ProfileSettings;
  // For one of the user's own profiles: what the profile is (its Title and profile-file keys), so
  // that the queue converts the same on a machine that does not have it (see ApplyQueueSettings).
  std::vector<std::pair<std::string, std::string>> UserProfile;
  std::string OutputFolder;  // absolute
  int Priority = 1;          // as the [settings] key "priority": 0 idle, 1 normal, 2 lower, 3 lowest
  std::string Extension;     // without the dot; empty: the profile's
  bool TwoPass = false;
  std::vector<std::string> EngineOptions;  // NAME=VALUE, applied after the profile
  std::vector<TlvFilesRecord> Items;
};

// Writes the queue atomically (a reader never sees half a file). Throws EQueueFileError naming the
// file when it cannot be written or a value cannot be stored (a line break in a path).
void SaveQueue(const std::string &path, const TQueue &queue);

// Reads a queue. Each item's source and the output folder are the stored absolute names, or, when
// those do not exist and the relative ones (against the queue's folder) do, the relative ones. A
// source found in neither place keeps its absolute name: the run names it as missing and converts
// the rest. An output folder found in neither place is the absolute one while its parent exists,
// else the relative one (a queue moved before its first run). Throws EQueueFileError for an unreadable file, one that
// is not a queue, a damaged value, a newer format version, a profile this catalogue lacks, or a queue without items.
TQueue LoadQueue(const std::string &path);

// The user's choices for `profile` (the keys of its section in the settings file), the stored
// priority, and everything else of the queue from the arguments. `profile` may be RawProfile.
TQueue QueueFromSettings(const std::string &settingsFile, int profile, std::string outputFolder,
                         std::vector<TlvFilesRecord> items);

// Puts the sound track choices of a command line into the queue's profile choices, over those saved
// with the profile. Throws EQueueFileError when the saved ones hold a value that is no choice.
void ApplySoundOverride(TQueue &queue, const TSoundTrackOverride &sound);

// Makes the queue's profile, its choices, the output folder and the priority the stored ones of the
// settings file, in one atomic change (the main window then shows and converts them). The
// profile's section is replaced as a whole. A queue of a user's own profile first finds that
// profile among the user profiles beside the settings file (same title and keys), or adds it as a
// new one, and uses its number here. A raw queue changes only folder and priority.
void ApplyQueueSettings(const std::string &settingsFile, const TQueue &queue);

}  // namespace marvo
