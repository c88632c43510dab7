/*
 * Settles which folder a settings key stands for and words the warning given when a fallback
 * replaces it. The warning is built and split from the same two constants, so the two functions
 * stay each other's inverse when the text changes.
 */
#include "app/SettingsFolder.h"

#include "app/SettingsKeys.h"
#include "common/Paths.h"

namespace marvo {

namespace {

constexpr char WarningStart[] = "无法创建输出目录:";
constexpr char WarningMiddle[] = ".It will create default directory ";

}  // namespace

std::string FolderFallbackWarning(const std::string &folder, const std::string &fallback) {
  return WarningStart + folder + WarningMiddle + fallback + "!";
}

bool SplitFolderFallbackWarning(const std::string &warning, std::string &folder, std::string &fallback) {
  const std::string start = WarningStart;
  if (warning.rfind(start, 0) != 0 || warning.empty() || warning.back() != '!') return false;
  // Searching from the end keeps a requested folder whose own name contains the middle text in one
  // piece.
  const size_t middle = warning.rfind(WarningMiddle);
  if (middle == std::string::npos || middle < start.size()) return false;
  folder = warning.substr(start.size(), middle - start.size());
  const size_t from = middle + std::string(WarningMiddle).size();
  fallback = warning.substr(from, warning.size() - 1 - from);
  return true;
}

std::string PrepareSettingsFolder(TIniFile &settings, const char *key, const std::string &defaultFolder,
                                  const std::function<void(const std::string &)> &warn) {
  std::string folder = settings.ReadString(settings::Section, key, defaultFolder);
  // A usable folder returns here without a write, so a default taken for a missing key is not
  // stored.
  if (DirectoryExists(folder) || ForceDirectories(folder)) return folder;
  const std::string fallback = FallbackFolder();
  if (warn) warn(FolderFallbackWarning(folder, fallback));
  ForceDirectories(fallback);
  settings.WriteString(settings::Section, key, fallback);
  return fallback;
}

}  // namespace marvo
