#include "app/SettingsFolder.h"

#include "app/SettingsKeys.h"
#include "common/Paths.h"

namespace marvo {

std::string PrepareSettingsFolder(TIniFile &settings, const char *key, const std::string &defaultFolder,
                                  const std::function<void(const std::string &)> &warn) {
  std::string folder = settings.ReadString(settings::Section, key, defaultFolder);
  if (DirectoryExists(folder) || ForceDirectories(folder)) return folder;
  const std::string fallback = FallbackFolder();
  if (warn) warn("无法创建输出目录:" + folder + ".It will create default directory " + fallback + "!");
  ForceDirectories(fallback);
  settings.WriteString(settings::Section, key, fallback);
  return fallback;
}

}  // namespace marvo
