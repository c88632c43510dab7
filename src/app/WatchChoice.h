#pragma once

#include <string>

#include "app/IniFile.h"

namespace marvo {

// What the watch folder dialog asks: the folder, its subfolders or not, and where converted
// originals go (empty: they stay).
struct TWatchChoice {
  std::string Folder;
  bool Recursive = false;
  bool MoveOriginals = false;
  std::string DoneFolder;
};

enum class TWatchRefusal {
  None,
  NoFolder,       // the watched folder is empty, missing or not a folder
  NoDoneFolder,   // originals are to be moved, but no folder for them is named
  DoneIsWatched,  // the done folder is the watched folder: a moved original would arrive again
};

// Absolute, without links, "." or ".." and without a trailing "/", so that a watch recognises its
// own folders inside the watched one however they were named. The part of a folder that does not
// exist yet is kept as written.
std::string WatchFolderName(const std::string &folder);

// The dialog's check before a watch starts. Folders are compared by their canonical names.
TWatchRefusal CheckWatchChoice(const TWatchChoice &choice);

// The last choice, kept in [settings] for the next time the dialog opens.
TWatchChoice StoredWatchChoice(const TIniDocument &settings);
void StoreWatchChoice(TIniFile &settings, const TWatchChoice &choice);

}  // namespace marvo
