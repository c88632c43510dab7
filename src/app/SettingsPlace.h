#pragma once

#include <string>

namespace marvo {

// Name of the user settings file.
inline constexpr char SettingsFileName[] = "marvovideoconverter.ini";

// The folder of the settings file of this run, with a trailing "/": $MARVO_CONFIG_DIR when set,
// else SettingsFolderFor(the executable's folder, ConfigFolder()).
std::string SettingsFolder();

// Where the settings of a program in `exeFolder` live for a user whose own settings folder is
// `userFolder` (both with a trailing "/"):
// - a folder that holds the program with its profile file and a settings file is a portable copy
//   and keeps its settings beside the program;
// - a settings file beside an installed program (its data lives elsewhere) or in a build tree was
//   left there by an earlier version, which kept its settings beside the program whenever that
//   folder was writable. When the folder is writable now and the user has no settings of their own yet, the
//   file (with the batch journal beside it) is moved into `userFolder`; otherwise it is left
//   alone, since it was never this user's or the user's own settings are newer. A move that fails
//   half-way keeps the program's folder for this run, so nothing is lost;
// - everything else, a first run above all, uses `userFolder`: nothing is ever created beside the
//   program.
std::string SettingsFolderFor(const std::string &exeFolder, const std::string &userFolder);

// The folder, with a trailing "/", of the state that goes with a settings file (the batch journals
// with their locks, the records of Slurm jobs): the user's state folder (common/Paths.h) for the
// user's own settings; beside the settings file for any other (a portable copy keeps everything
// with it, $MARVO_CONFIG_DIR keeps a run apart from the user's).
std::string StateFolderFor(const std::string &settingsFile);

}  // namespace marvo
