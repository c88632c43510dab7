#include "common/PartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <utility>

namespace marvo {

namespace {

constexpr int CreateAttempts = 100;
constexpr char TagLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TagLength = 8;
constexpr char PartialSuffix[] = ".part";
constexpr char ClaimSuffix[] = "claim";
// Beyond any folder a person keeps; stops a folder that refuses every name from holding the run.
constexpr int CommitAttempts = 10000;

std::mutex &RenamedLock() {
  static std::mutex lock;
  return lock;
}

// Planned name -> the name its file took instead.
std::map<std::string, std::string> &Renamed() {
  static std::map<std::string, std::string> renamed;
  return renamed;
}

bool Exists(const std::string &path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Renames `from` to `to` unless `to` exists, in one step where the file system can: 0, or the
// errno (EEXIST when `to` is there).
int RenameWithoutReplacing(const std::string &from, const std::string &to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the flag: a hard link fails as well when the name exists.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  // Neither (FAT, some network shares): look, then rename; only a writer in the same instant
  // can still lose its file here.
  if (Exists(to)) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string RandomTag() {
  thread_local std::mt19937 generator{std::random_device{}()};
  // The array has 36 characters and a terminating zero, so sizeof is 37 and the last valid index
  // 35.
  std::uniform_int_distribution<size_t> pick(0, sizeof TagLetters - 2);
  std::string tag;
  for (size_t i = 0; i < TagLength; ++i) tag += TagLetters[pick(generator)];
  return tag;
}

}  // namespace

// "/out/a.mkv" gives "/out/.a.mkv."; staying in the same folder lets the later rename work within
// one file system.
std::string PartialFilePrefix(const std::string &finalPath) {
  const size_t slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  return folder + "." + name + ".";
}

bool IsPartialFileName(const std::string &fileName, const std::string &finalPath) {
  const std::string prefix = PartialFilePrefix(finalPath);
  const std::string start = prefix.substr(prefix.rfind('/') + 1);
  const std::string end = PartialSuffix;
  // For "a.mkv" this is 7 + 8 + 5 = 20 characters. Checking it first keeps the positions used
  // below in range.
  if (fileName.size() != start.size() + TagLength + end.size()) return false;
  if (fileName.compare(0, start.size(), start) != 0 || fileName.compare(fileName.size() - end.size(), end.size(), end))
    return false;
  // The dot is not a tag letter, so the first character outside the set must be the suffix's dot.
  return fileName.find_first_not_of(TagLetters, start.size()) == fileName.size() - end.size();
}

TPartialFile::~TPartialFile() {
  Discard();
}

TPartialFile::TPartialFile(TPartialFile &&other) noexcept
    : FPath(std::exchange(other.FPath, std::string())),
      FFinalPath(std::move(other.FFinalPath)),
      FKeepExisting(other.FKeepExisting) {}

TPartialFile &TPartialFile::operator=(TPartialFile &&other) noexcept {
  if (this != &other) {
    Discard();
    FPath = std::exchange(other.FPath, std::string());
    FFinalPath = std::move(other.FFinalPath);
    FKeepExisting = other.FKeepExisting;
  }
  return *this;
}

bool TPartialFile::Create(const std::string &finalPath, std::string &error) {
  Discard();
  const std::string prefix = PartialFilePrefix(finalPath);
  for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
    const std::string path = prefix + RandomTag() + PartialSuffix;
    // Read and write for everyone the umask allows, as any new output: the rename keeps the mode.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Only the name is reserved here; whoever writes the output opens it by path.
      close(fd);
      FPath = path;
      FFinalPath = finalPath;
      return true;
    }
    // Only a name already taken is worth another random tag; other errors are reported at once.
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  error = std::strerror(EEXIST);
  return false;
}

std::string FollowingOutputName(const std::string &path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The last "_(new)" or "_(new_N)" of the file name, whatever suffix follows it.
  constexpr char Mark[] = "_(new";
  const size_t mark = path.rfind(Mark);
  if (mark != std::string::npos && mark >= nameStart) {
    const size_t after = mark + sizeof Mark - 1;
    if (path.compare(after, 1, ")") == 0) return path.substr(0, mark) + "_(new_1" + path.substr(after);
    const size_t close = path.find(')', after);
    if (path.compare(after, 1, "_") == 0 && close != std::string::npos && close - after >= 2 && close - after <= 9) {
      const std::string digits = path.substr(after + 1, close - after - 1);
      if (digits.find_first_not_of("0123456789") == std::string::npos)
        return path.substr(0, mark) + "_(new_" + std::to_string(std::stoi(digits) + 1) + path.substr(close);
    }
  }
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) dot = path.size();
  return path.substr(0, dot) + "_(new)" + path.substr(dot);
}

std::string TakeCommittedName(const std::string &plannedPath) {
  std::lock_guard<std::mutex> lock(RenamedLock());
  const auto found = Renamed().find(plannedPath);
  if (found == Renamed().end()) return plannedPath;
  std::string taken = found->second;
  Renamed().erase(found);
  return taken;
}

bool TPartialFile::Commit(std::string &error) {
  if (FPath.empty()) return true;
  if (!FKeepExisting) {
    if (std::rename(FPath.c_str(), FFinalPath.c_str()) != 0) {
      error = std::strerror(errno);
      return false;
    }
    FPath.clear();
    return true;
  }
  const std::string planned = FFinalPath;
  std::string target = FFinalPath;
  for (int attempt = 0; attempt < CommitAttempts; ++attempt) {
    // A name another run has claimed is its to write, even while no file has it yet.
    const int result = Exists(PartialFilePrefix(target) + ClaimSuffix) && target != planned
                           ? EEXIST
                           : RenameWithoutReplacing(FPath, target);
    if (result == 0) {
      FPath.clear();
      FFinalPath = target;
      if (target != planned) {
        std::lock_guard<std::mutex> lock(RenamedLock());
        Renamed()[planned] = target;
      }
      return true;
    }
    if (result != EEXIST) {
      error = std::strerror(result);
      return false;
    }
    target = FollowingOutputName(target);
  }
  error = std::strerror(EEXIST);
  return false;
}

void TPartialFile::Discard() {
  if (FPath.empty()) return;
  unlink(FPath.c_str());
  FPath.clear();
}

}  // namespace marvo
