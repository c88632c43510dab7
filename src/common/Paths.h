#pragma once

#include <string>

namespace marvo {

// Folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// $HOME, or /tmp for a process without one.
std::string HomeFolder();

// The user's settings folder, with a trailing "/": $MARVO_CONFIG_DIR when set, else
// $XDG_CONFIG_HOME/marvovideoconverter/ (~/.config/marvovideoconverter/). Where the settings file
// of a run lives is decided in app/SettingsPlace.h (a portable copy keeps its own).
std::string ConfigFolder();
// True when $MARVO_CONFIG_DIR names the settings folder.
bool ConfigFolderOverridden();
// $XDG_CONFIG_HOME/marvovideoconverter/ (~/.config/marvovideoconverter/), whatever
// $MARVO_CONFIG_DIR says.
std::string UserConfigFolder();
// $XDG_STATE_HOME/marvovideoconverter/ (~/.local/state/marvovideoconverter/): what the program
// keeps between runs that is neither a setting nor the user's work (app/SettingsPlace.h).
std::string UserStateFolder();

// Folder of the profile file and the skin pictures, with a trailing "/": the executable's folder
// when it holds marvovideoformat.ini (a build tree or a portable copy), else share/marvovideoconverter
// beside the executable's bin folder when it holds it (an installed tree, wherever its prefix), else
// the data folder of the prefix the program was built for.
std::string DataFolder();
// True when `folder` holds the profile file.
bool HoldsProfileFile(const std::string &folder);

// <videos folder>/videoconverter: the output folder while none is stored.
std::string DefaultOutputFolder();

// $HOME/videoconverter: the fallback for every folder the program cannot create.
std::string FallbackFolder();

// The default snapshot folder of the snapshot button: <pictures folder>/视频转换 in a Chinese
// locale (common/MessageLocale.h), <pictures folder>/Marvo snapshots in any other.
std::string DefaultSnapshotFolder();

// Creates the folder with all missing parents. True when it exists afterwards.
bool ForceDirectories(const std::string &folder);
// Whether ForceDirectories(folder) would succeed now: it is tried, and what the try made is
// removed again, so nothing is left behind.
bool FolderCouldBeMade(const std::string &folder);

bool FileExists(const std::string &path);
bool DirectoryExists(const std::string &path);

// "a/b/c.ext" -> "a/b/", "c.ext", ".ext" (extension with its dot, empty when there is none).
std::string ExtractFilePath(const std::string &path);
std::string ExtractFileName(const std::string &path);
std::string ExtractFileExt(const std::string &path);
std::string IncludeTrailingPathDelimiter(const std::string &folder);

}  // namespace marvo
