#pragma once

#include <string>

namespace marvo {

// Folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// Folder of the user settings file, with a trailing "/": $MARVO_CONFIG_DIR when set, else the
// executable's folder when it is writable, else $XDG_CONFIG_HOME/marvovideoconverter/
// (~/.config/marvovideoconverter/).
std::string ConfigFolder();

// Folder of the profile file and the skin pictures, with a trailing "/": the executable's folder
// when it holds marvovideoformat.ini, else the installed data folder.
std::string DataFolder();

// $HOME/videoconverter: the default output folder and the fallback for every folder the program
// cannot create.
std::string DefaultOutputFolder();

// $HOME/视频转换: the default snapshot folder of the snapshot button.
std::string DefaultSnapshotFolder();

// Creates the folder with all missing parents. True when it exists afterwards.
bool ForceDirectories(const std::string &folder);

bool FileExists(const std::string &path);
bool DirectoryExists(const std::string &path);

// "a/b/c.ext" -> "a/b/", "c.ext", ".ext" (extension with its dot, empty when there is none).
std::string ExtractFilePath(const std::string &path);
std::string ExtractFileName(const std::string &path);
std::string ExtractFileExt(const std::string &path);
std::string IncludeTrailingPathDelimiter(const std::string &folder);

}  // namespace marvo
