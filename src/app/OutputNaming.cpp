#include "app/OutputNaming.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "app/IniFile.h"
#include "app/SettingsFolder.h"
#include "app/SettingsKeys.h"
#include "common/Format.h"
#include "common/PartialFile.h"
#include "common/Paths.h"

namespace marvo {

namespace {

std::string BaseName(const std::string &sourcePath) {
  const std::string name = ExtractFileName(sourcePath);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool Taken(const std::string &path, const std::set<std::string> &planned) {
  return planned.count(path) > 0 || FileExists(path) || DirectoryExists(path) || FileExists(OutputClaimPath(path));
}

enum class TClaim { Made, Taken, Impossible };

TClaim Claim(const std::string &path) {
  const int fd = open(OutputClaimPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? TClaim::Taken : TClaim::Impossible;
  close(fd);
  // A run that finished between our look and our claim has its file there now.
  if (FileExists(path) || DirectoryExists(path)) {
    unlink(OutputClaimPath(path).c_str());
    return TClaim::Taken;
  }
  return TClaim::Made;
}

constexpr int ClaimAttempts = 1000;

}  // namespace

std::string NewOutputName(const std::string &folder, const std::string &sourcePath, const std::string &suffix,
                          const std::set<std::string> &planned) {
  const std::string stem = folder + BaseName(sourcePath);
  std::string path = stem + "_(new)" + suffix;
  for (int n = 1; Taken(path, planned); ++n) path = stem + Format("_(new_%d)", n) + suffix;
  return path;
}

std::string OutputSuffix(const std::string &extension) {
  return "." + extension;
}

std::vector<std::string> PlanOutputNames(const std::string &folder, const std::vector<std::string> &sources,
                                         const std::string &suffix) {
  std::set<std::string> planned;
  std::vector<std::string> names;
  names.reserve(sources.size());
  for (const std::string &source : sources) {
    names.push_back(NewOutputName(folder, source, suffix, planned));
    planned.insert(names.back());
  }
  return names;
}

std::string StoredOutputFolder(const std::string &settingsFile) {
  return IncludeTrailingPathDelimiter(
      TIniFile(settingsFile).ReadString(settings::Section, settings::OutPutDir, DefaultOutputFolder()));
}

std::string PrepareOutputFolder(const std::string &settingsFile, const TOutputFolderWarning &warn) {
  TIniFile settings(settingsFile);
  std::string folder = settings.ReadString(settings::Section, settings::OutPutDir, DefaultOutputFolder());
  if (!DirectoryExists(folder) && !ForceDirectories(folder)) {
    const std::string fallback = FallbackFolder();
    if (warn) warn(FolderFallbackWarning(folder, fallback));
    ForceDirectories(fallback);
    settings.WriteString(settings::Section, settings::OutPutDir, fallback);
    folder = fallback;
  }
  return IncludeTrailingPathDelimiter(folder);
}

std::string OutputPathFor(const std::string &settingsFile, const std::string &sourcePath, const std::string &suffix,
                          const TOutputFolderWarning &warn) {
  return NewOutputName(PrepareOutputFolder(settingsFile, warn), sourcePath, suffix);
}

std::string OutputClaimPath(const std::string &outputPath) {
  return PartialFilePrefix(outputPath) + "claim";
}

TOutputPlanner::TOutputPlanner(std::string folder) : FFolder(IncludeTrailingPathDelimiter(folder)) {}

TOutputPlanner::~TOutputPlanner() {
  for (const std::string &path : FClaimed) unlink(OutputClaimPath(path).c_str());
}

std::string TOutputPlanner::Plan(const std::string &sourcePath, const std::string &suffix) {
  for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
    const std::string path = NewOutputName(FFolder, sourcePath, suffix, FPlanned);
    FPlanned.insert(path);
    const TClaim claim = Claim(path);
    if (claim == TClaim::Impossible) break;
    if (claim == TClaim::Made) {
      FClaimed.insert(path);
      return path;
    }
  }
  return std::string();
}

void TOutputPlanner::Release(const std::string &path) {
  if (FClaimed.erase(path) > 0) unlink(OutputClaimPath(path).c_str());
}

}  // namespace marvo
