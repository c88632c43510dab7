#pragma once

#include <functional>
#include <string>

#include "app/IniFile.h"

namespace marvo {

// The folder a settings key names (defaultFolder when missing), created with its missing parents.
// When it cannot be created, `warn` gets "无法创建输出目录:<folder>.It will create default directory
// <fallback>!", the fallback ($HOME/videoconverter) is created and stored under the key, and used.
// Returned without a trailing "/".
std::string PrepareSettingsFolder(TIniFile &settings, const char *key, const std::string &defaultFolder,
                                  const std::function<void(const std::string &)> &warn);

// The warning PrepareSettingsFolder and PrepareOutputFolder give, and its two folders back out of
// it (false for any other text), so that a window can say it in its own language.
std::string FolderFallbackWarning(const std::string &folder, const std::string &fallback);
bool SplitFolderFallbackWarning(const std::string &warning, std::string &folder, std::string &fallback);

}  // namespace marvo
