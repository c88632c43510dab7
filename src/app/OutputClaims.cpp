#include "app/OutputClaims.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "common/PartialFile.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// The path still names the file open as `file` (no one removed or replaced it meanwhile).
bool StillNames(int file, const std::string &path) {
  struct stat opened {};
  struct stat named {};
  return fstat(file, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

void RemovePartialFilesOf(const std::string &outputPath) {
  const size_t slash = outputPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : outputPath.substr(0, slash + 1);
  DIR *directory = opendir(folder.c_str());
  if (!directory) return;
  std::vector<std::string> partial;
  while (const dirent *entry = readdir(directory))
    if (IsPartialFileName(entry->d_name, outputPath)) partial.push_back(entry->d_name);
  closedir(directory);
  const std::string prefix = slash == std::string::npos ? std::string() : folder;
  for (const std::string &name : partial) unlink((prefix + name).c_str());
}

enum class TAbandoned { No, Cleared, LookAgain };

// Clears the claim of the output name when its run is gone: first its partial files (while the
// claim file still keeps everyone else off the name), then the claim file.
TAbandoned ClearAbandonedClaim(const std::string &outputPath) {
  const std::string claimPath = OutputClaimPath(outputPath);
  const int file = open(claimPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno == ENOENT ? TAbandoned::LookAgain : TAbandoned::No;
  TAbandoned result = TAbandoned::No;
  if (flock(file, LOCK_EX | LOCK_NB) == 0) {
    // Another run may have cleared and claimed the name since it was opened here.
    if (StillNames(file, claimPath)) {
      RemovePartialFilesOf(outputPath);
      unlink(claimPath.c_str());
      result = TAbandoned::Cleared;
    } else {
      result = TAbandoned::LookAgain;
    }
  }
  close(file);
  return result;
}

constexpr int ClaimAttempts = 5;

}  // namespace

std::string OutputClaimPath(const std::string &outputPath) {
  return PartialFilePrefix(outputPath) + "claim";
}

bool OutputClaimHeld(const std::string &outputPath) {
  const int file = open(OutputClaimPath(outputPath).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno != ENOENT;
  const bool abandoned = flock(file, LOCK_SH | LOCK_NB) == 0;
  close(file);
  return !abandoned;
}

TOutputClaim::~TOutputClaim() {
  Release();
}

TOutputClaim::TOutputClaim(TOutputClaim &&other) noexcept
    : FOutputPath(std::exchange(other.FOutputPath, std::string())), FFile(std::exchange(other.FFile, -1)) {}

TOutputClaim &TOutputClaim::operator=(TOutputClaim &&other) noexcept {
  if (this != &other) {
    Release();
    FOutputPath = std::exchange(other.FOutputPath, std::string());
    FFile = std::exchange(other.FFile, -1);
  }
  return *this;
}

TOutputClaim::TResult TOutputClaim::Make(const std::string &outputPath) {
  Release();
  const std::string claimPath = OutputClaimPath(outputPath);
  for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
    const int file = open(claimPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
      if (errno != EEXIST) return TResult::Impossible;
      if (ClearAbandonedClaim(outputPath) == TAbandoned::No) return TResult::Taken;
      continue;
    }
    // Locked at once; a run that took the new file for abandoned in the instant before clears it,
    // and the name is then left to that run.
    const bool locked = flock(file, LOCK_EX | LOCK_NB) == 0;
    if ((!locked && errno == EWOULDBLOCK) || (locked && !StillNames(file, claimPath))) {
      close(file);
      return TResult::Taken;
    }
    // A run that finished between the look and the claim has its file there now.
    if (FileExists(outputPath) || DirectoryExists(outputPath)) {
      unlink(claimPath.c_str());
      close(file);
      return TResult::Taken;
    }
    FOutputPath = outputPath;
    FFile = file;
    return TResult::Made;
  }
  return TResult::Taken;
}

void TOutputClaim::Release() {
  if (FFile < 0) return;
  // Removed before the lock goes, so no run ever sees this claim as abandoned.
  unlink(OutputClaimPath(FOutputPath).c_str());
  close(FFile);
  FFile = -1;
  FOutputPath.clear();
}

}  // namespace marvo
