#include "app/SettingsPlace.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "app/AtomicFile.h"
#include "app/BatchJournal.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// Moves `from` to `to` (another file system too). False, with `from` kept, when it cannot.
bool MoveFile(const std::string &from, const std::string &to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  const auto content = ReadWholeFile(from);
  if (!content) return false;
  try {
    WriteFileAtomically(to, *content);
  } catch (const std::exception &) {
    return false;
  }
  return std::remove(from.c_str()) == 0;
}

// Moves the settings file left beside an installed program into the user's folder; the journal
// first, so that the settings arriving mark a finished move.
bool MoveEarlierSettings(const std::string &oldSettings, const std::string &newSettings) {
  if (!ForceDirectories(ExtractFilePath(newSettings))) return false;
  const std::string oldJournal = TBatchJournal::EarlierVersionsPath(oldSettings);
  const std::string newJournal = TBatchJournal::EarlierVersionsPath(newSettings);
  if (FileExists(oldJournal) && !FileExists(newJournal) && !MoveFile(oldJournal, newJournal)) return false;
  return MoveFile(oldSettings, newSettings);
}

// CMake's build trees put the programs into bin/ below the cache; the earlier version wrote its
// settings there whenever it ran from one.
bool IsBuildTree(const std::string &exeFolder) {
  return FileExists(exeFolder + "../CMakeCache.txt");
}

}  // namespace

std::string SettingsFolder() {
  if (ConfigFolderOverridden()) return ConfigFolder();
  return SettingsFolderFor(ExecutableFolder(), ConfigFolder());
}

std::string StateFolderFor(const std::string &settingsFile) {
  const std::string folder = ExtractFilePath(settingsFile);
  return folder == UserConfigFolder() ? UserStateFolder() : folder;
}

std::string SettingsFolderFor(const std::string &exeFolder, const std::string &userFolder) {
  const std::string besideProgram = exeFolder + SettingsFileName;
  if (!FileExists(besideProgram)) return userFolder;
  if (HoldsProfileFile(exeFolder) && !IsBuildTree(exeFolder)) return exeFolder;
  const std::string userSettings = userFolder + SettingsFileName;
  if (FileExists(userSettings) || access(exeFolder.c_str(), W_OK) != 0) return userFolder;
  return MoveEarlierSettings(besideProgram, userSettings) ? userFolder : exeFolder;
}

}  // namespace marvo
