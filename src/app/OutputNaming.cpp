/*
 * Output paths are built here by trying candidate names until one is free, and a planner turns
 * such a name into a claimed one. NewOutputName does the search for both the preview
 * (PlanOutputNames) and the real run (TOutputPlanner::Plan), so the two number files alike. A
 * separate pair of functions settles the folder first, falling back and storing the fallback when
 * the wanted one cannot be used. The planner keeps two records: the names it has given out and the
 * claims it still holds.
 */
#include "app/OutputNaming.h"

#include <cstring>
#include <utility>

#include "app/IniFile.h"
#include "app/SettingsFolder.h"
#include "app/SettingsKeys.h"
#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// Only the last dot counts: "trip.day1.avi" gives "trip.day1", and a name without a dot stays
// whole.
std::string BaseName(const std::string &sourcePath) {
  const std::string name = ExtractFileName(sourcePath);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The planned set is asked first because it needs no disk access. A directory of that name blocks
// it as well as a file does.
bool Taken(const std::string &path, const std::set<std::string> &planned) {
  if (planned.count(path) > 0) return true;
  if (FileExists(path) || DirectoryExists(path)) {
    // The name stays taken whatever this clears, since the file or directory is still there.
    ClearAbandonedOutputClaim(path);
    return true;
  }
  return OutputClaimHeld(path);
}

// Bounds the loop in Plan, so that other runs taking each name first cannot keep it going for
// ever.
constexpr int ClaimAttempts = 1000;

}  // namespace

std::string NewOutputName(const std::string &folder, const std::string &sourcePath, const std::string &suffix,
                          const std::set<std::string> &planned) {
  const std::string stem = folder + BaseName(sourcePath);
  std::string path = stem + "_(new)" + suffix;
  // With "clip.avi" and "clip.mov" both going to ".mp4", the first gets "clip_(new).mp4" and the
  // second "clip_(new_1).mp4", provided the first name is in `planned` or on disk by then.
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
    // Without this the next source with the same base name would get the same path, as nothing has
    // been written yet.
    planned.insert(names.back());
  }
  return names;
}

std::string StoredOutputFolder(const std::string &settingsFile) {
  return IncludeTrailingPathDelimiter(
      TIniFile(settingsFile).ReadString(settings::Section, settings::OutPutDir, DefaultOutputFolder()));
}

namespace {

// The stored output folder, or the fallback stored in its place when it cannot be made. `make`:
// the folder is made now (for a run), else only tried and left as it was.
std::string OutputFolderOf(const std::string &settingsFile, const TOutputFolderWarning &warn, bool make) {
  TIniFile settings(settingsFile);
  std::string folder = settings.ReadString(settings::Section, settings::OutPutDir, DefaultOutputFolder());
  // An existing folder ends the test at once; only a missing one is created or tried.
  const bool usable = DirectoryExists(folder) || (make ? ForceDirectories(folder) : FolderCouldBeMade(folder));
  if (!usable) {
    const std::string fallback = FallbackFolder();
    if (warn) warn(FolderFallbackWarning(folder, fallback));
    if (make) ForceDirectories(fallback);
    // Later calls read the fallback as the stored folder, so the warning is not repeated while
    // that folder is usable.
    settings.WriteString(settings::Section, settings::OutPutDir, fallback);
    folder = fallback;
  }
  return IncludeTrailingPathDelimiter(folder);
}

}  // namespace

std::string PrepareOutputFolder(const std::string &settingsFile, const TOutputFolderWarning &warn) {
  return OutputFolderOf(settingsFile, warn, true);
}

std::string PlanOutputFolder(const std::string &settingsFile, const TOutputFolderWarning &warn) {
  return OutputFolderOf(settingsFile, warn, false);
}

// Nothing is claimed or remembered here: two calls before the first output exists can return the
// same path.
std::string OutputPathFor(const std::string &settingsFile, const std::string &sourcePath, const std::string &suffix,
                          const TOutputFolderWarning &warn) {
  return NewOutputName(PrepareOutputFolder(settingsFile, warn), sourcePath, suffix);
}

TOutputPlanner::TOutputPlanner(std::string folder) : FFolder(IncludeTrailingPathDelimiter(folder)) {}

TOutputPlanner::~TOutputPlanner() = default;

std::string TOutputPlanner::Plan(const std::string &sourcePath, const std::string &suffix) {
  FLastError.clear();
  for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
    const std::string path = NewOutputName(FFolder, sourcePath, suffix, FPlanned);
    // Entered before the claim is tried, so that when another run gets the name first (Taken) the
    // next attempt moves on to the next number.
    FPlanned.insert(path);
    TOutputClaim claim;
    const TOutputClaim::TResult result = claim.Make(path);
    if (result == TOutputClaim::TResult::Impossible) {
      FLastError = std::strerror(claim.Error());
      // Never given out: the name is free for when the folder takes claims again.
      FPlanned.erase(path);
      break;
    }
    if (result == TOutputClaim::TResult::Made) {
      // The claim must be moved out of the local variable, whose destructor would otherwise give
      // the name up on return.
      FClaimed[path] = std::move(claim);
      return path;
    }
  }
  return std::string();
}

// Erasing the entry destroys the claim, which removes its file. The path stays in FPlanned, so
// this planner does not hand it out again.
void TOutputPlanner::Release(const std::string &path) {
  FClaimed.erase(path);
}

void TOutputPlanner::Forget(const std::string &path) {
  FClaimed.erase(path);
  FPlanned.erase(path);
}

}  // namespace marvo
