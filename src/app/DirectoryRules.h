#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marvo {

// One line of the mount table.
struct TMountEntry {
  std::string MountPoint;
  std::string FileSystem;
  bool ReadOnly = false;
};

// The lines of /proc/self/mounts (device, mount point, type, options, ...), with the table's octal
// escapes ("\040" for a blank) undone.
std::vector<TMountEntry> ParseMountTable(const std::string &text);

// Why a folder cannot receive output files.
enum class TFolderRefusal {
  None,
  NoFolder,       // nothing chosen, or the path is not a folder
  OpticalDisc,    // on an iso9660 or udf file system
  ReadOnlyMount,  // on a file system mounted read-only
  SystemFolder,   // /proc, /sys, /dev, /run or below: kernel and runtime state, not user files
  NotWritable,    // the user may not create files in it
};

// The folder chooser's rules for accepting a folder, without widgets.
class TDirectoryRules {
 public:
  using TWritableCheck = std::function<bool(const std::string &folder)>;

  // The mount table of this process and the access rights of the running user.
  TDirectoryRules();
  TDirectoryRules(std::vector<TMountEntry> mounts, TWritableCheck writable);

  // Symbolic links are followed first, so /var/run counts as /run.
  TFolderRefusal Check(const std::string &folder) const;
  // The mount that holds the folder (the longest mount point that contains it), or nullptr.
  const TMountEntry *MountOf(const std::string &folder) const;

  static bool IsSystemFolder(const std::string &canonicalFolder);

 private:
  std::vector<TMountEntry> FMounts;
  TWritableCheck FWritable;
};

// A name for a new folder in `parent` that nothing there has yet: `baseName`, else
// "baseName (2)", "baseName (3)", ... as file managers name their new folders.
std::string FreeFolderName(const std::string &parent, const std::string &baseName);

}  // namespace marvo
