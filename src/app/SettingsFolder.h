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

}  // namespace marvo
