/*
 * Validates the dialog's choice and carries it to and from the settings. CheckWatchChoice reports
 * the first problem it meets and compares folders through WatchFolderName, so that two spellings
 * of one folder count as the same.
 */
#include "app/WatchChoice.h"

#include <filesystem>

#include "app/SettingsKeys.h"
#include "common/Convert.h"

namespace marvo {

namespace {

constexpr char WatchFolderKey[] = "watchFolder";
constexpr char WatchRecursiveKey[] = "watchRecursive";
constexpr char WatchMoveKey[] = "watchMoveOriginals";
constexpr char WatchDoneKey[] = "watchDoneFolder";

}  // namespace

std::string WatchFolderName(const std::string &folder) {
  std::error_code error;
  // Made absolute first, which also leaves a usable name when resolving links fails.
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  const std::filesystem::path path = std::filesystem::weakly_canonical(absolute, error);
  // Where no links are involved, "/media/in/../done/" becomes "/media/done"; the root "/" keeps
  // its slash.
  std::string text = (error ? absolute : path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

TWatchRefusal CheckWatchChoice(const TWatchChoice &choice) {
  std::error_code error;
  // With an error code passed, an unreadable path gives false here instead of an exception.
  if (Trim(choice.Folder).empty() || !std::filesystem::is_directory(choice.Folder, error))
    return TWatchRefusal::NoFolder;
  if (!choice.MoveOriginals) return TWatchRefusal::None;
  if (Trim(choice.DoneFolder).empty()) return TWatchRefusal::NoDoneFolder;
  // Just the same folder is refused; a done folder inside the watched one is allowed.
  if (WatchFolderName(choice.DoneFolder) == WatchFolderName(choice.Folder)) return TWatchRefusal::DoneIsWatched;
  return TWatchRefusal::None;
}

TWatchChoice StoredWatchChoice(const TIniDocument &settings) {
  TWatchChoice choice;
  choice.Folder = settings.ReadString(settings::Section, WatchFolderKey, "");
  choice.Recursive = settings.ReadBool(settings::Section, WatchRecursiveKey, false);
  choice.MoveOriginals = settings.ReadBool(settings::Section, WatchMoveKey, false);
  choice.DoneFolder = settings.ReadString(settings::Section, WatchDoneKey, "");
  return choice;
}

void StoreWatchChoice(TIniFile &settings, const TWatchChoice &choice) {
  // DoneFolder is stored even when MoveOriginals is off, so the name is still there when the
  // option is turned on again.
  settings.Update([&](TIniDocument &document) {
    document.WriteString(settings::Section, WatchFolderKey, choice.Folder);
    document.WriteBool(settings::Section, WatchRecursiveKey, choice.Recursive);
    document.WriteBool(settings::Section, WatchMoveKey, choice.MoveOriginals);
    document.WriteString(settings::Section, WatchDoneKey, choice.DoneFolder);
    return true;
  });
}

}  // namespace marvo
