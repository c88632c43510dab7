#include "app/OutputClaims.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "common/PartialFile.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// A claim file without its owner's record is being written; one that stays so longer than this was
// left by a run killed right then (or by a build that wrote none).
constexpr time_t UnwrittenClaimSeconds = 60;
constexpr int ClaimAttempts = 5;
constexpr char Unknown[] = "-";

std::string FirstLineOf(const std::string &path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return std::string(Unknown);
  return name;
}

// The process's start time in clock ticks since the boot (field 22 of its stat line): with the
// boot's id it tells the process apart from a later one that got the same id.
std::string StartTimeOf(pid_t pid) {
  const std::string stat = FirstLineOf("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return std::string();
  std::istringstream fields(stat.substr(name + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return field;
}

// A fact of the record, "-" when this system does not tell it.
std::string Fact(const std::string &text) {
  return text.empty() ? std::string(Unknown) : text;
}

std::string BootId() {
  return Fact(FirstLineOf("/proc/sys/kernel/random/boot_id"));
}

// "<host> <boot id> <process id> <start time>": who holds a claim.
std::string OwnerRecord() {
  return HostName() + " " + BootId() + " " + std::to_string(getpid()) + " " + Fact(StartTimeOf(getpid())) + "\n";
}

// Whether the run that wrote the claim file (open as `file`) is gone. A run of another host cannot
// be asked and counts as alive.
bool OwnerGone(int file) {
  char buffer[512] = {};
  const ssize_t size = pread(file, buffer, sizeof buffer - 1, 0);
  std::istringstream record(std::string(buffer, size > 0 ? static_cast<size_t>(size) : 0));
  std::string host, boot, start;
  long pid = 0;
  if (!(record >> host >> boot >> pid >> start)) {
    struct stat info {};
    return fstat(file, &info) == 0 && std::time(nullptr) - info.st_mtime > UnwrittenClaimSeconds;
  }
  // What cannot be told counts as alive.
  if (host != HostName() || start == Unknown) return false;
  if (boot != Unknown && boot != BootId()) return true;
  return StartTimeOf(static_cast<pid_t>(pid)) != start;
}

// The path still names the file open as `file` (no one removed or replaced it meanwhile).
bool StillNames(int file, const std::string &path) {
  struct stat opened {};
  struct stat named {};
  return fstat(file, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

void RemovePartialFilesOf(const std::string &outputPath) {
  const size_t slash = outputPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : outputPath.substr(0, slash + 1);
  DIR *directory = opendir(folder.empty() ? "." : folder.c_str());
  if (!directory) return;
  std::vector<std::string> partial;
  while (const dirent *entry = readdir(directory))
    if (IsPartialFileName(entry->d_name, outputPath)) partial.push_back(entry->d_name);
  closedir(directory);
  for (const std::string &name : partial) unlink((folder + name).c_str());
}

enum class TAbandoned { No, Cleared, LookAgain };

// Clears the claim of the output name when its run is gone: first its partial files (while the
// claim file still keeps everyone else off the name), then the claim file.
TAbandoned ClearAbandonedClaim(const std::string &outputPath) {
  const std::string claimPath = OutputClaimPath(outputPath);
  const int file = open(claimPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno == ENOENT ? TAbandoned::LookAgain : TAbandoned::No;
  TAbandoned result = TAbandoned::No;
  if (OwnerGone(file)) {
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

}  // namespace

std::string OutputClaimPath(const std::string &outputPath) {
  return PartialFilePrefix(outputPath) + "claim";
}

bool OutputClaimHeld(const std::string &outputPath) {
  const int file = open(OutputClaimPath(outputPath).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno != ENOENT;
  const bool gone = OwnerGone(file);
  close(file);
  return !gone;
}

void ClearAbandonedOutputClaim(const std::string &outputPath) {
  ClearAbandonedClaim(outputPath);
}

TOutputClaim::~TOutputClaim() {
  Release();
}

TOutputClaim::TOutputClaim(TOutputClaim &&other) noexcept
    : FOutputPath(std::exchange(other.FOutputPath, std::string())), FHeld(std::exchange(other.FHeld, false)) {}

TOutputClaim &TOutputClaim::operator=(TOutputClaim &&other) noexcept {
  if (this != &other) {
    Release();
    FOutputPath = std::exchange(other.FOutputPath, std::string());
    FHeld = std::exchange(other.FHeld, false);
  }
  return *this;
}

TOutputClaim::TResult TOutputClaim::Make(const std::string &outputPath) {
  Release();
  FError = 0;
  const std::string claimPath = OutputClaimPath(outputPath);
  const std::string owner = OwnerRecord();
  for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
    const int file = open(claimPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
      if (errno != EEXIST) {
        FError = errno;
        return TResult::Impossible;
      }
      if (ClearAbandonedClaim(outputPath) == TAbandoned::No) return TResult::Taken;
      continue;
    }
    const ssize_t size = write(file, owner.data(), owner.size());
    // A short write is a full disk too.
    FError = size < 0 ? errno : ENOSPC;
    close(file);
    if (size != static_cast<ssize_t>(owner.size())) {
      unlink(claimPath.c_str());
      return TResult::Impossible;
    }
    FError = 0;
    // A run that finished between the look and the claim has its file there now.
    if (FileExists(outputPath) || DirectoryExists(outputPath)) {
      unlink(claimPath.c_str());
      return TResult::Taken;
    }
    FOutputPath = outputPath;
    FHeld = true;
    return TResult::Made;
  }
  return TResult::Taken;
}

void TOutputClaim::Release() {
  if (!FHeld) return;
  unlink(OutputClaimPath(FOutputPath).c_str());
  FHeld = false;
  FOutputPath.clear();
}

}  // namespace marvo
