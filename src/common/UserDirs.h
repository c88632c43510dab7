#pragma once

#include <string>

namespace marvo {

// The user's own folders as the desktop names them (xdg-user-dirs): `name` is "VIDEOS",
// "PICTURES", ... The environment variable XDG_<name>_DIR wins, then the line of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), then $HOME, as the desktop's own
// xdg-user-dir tool answers for a folder it does not know. Returned without a trailing "/".
std::string UserDirectory(const std::string &name);

// The value of a user-dirs.dirs line `XDG_<name>_DIR="$HOME/Videos"` in `content`, with "$HOME"
// replaced by `home`; empty when the file has no usable line for the name. Only an absolute path
// or one under "$HOME" counts, as the file's format allows nothing else.
std::string UserDirectoryFromFile(const std::string &content, const std::string &name, const std::string &home);

}  // namespace marvo
