/*
 * Reserves a temporary file beside an output's final path and renames it into place when the
 * output is complete. Create makes the empty file, Commit renames it, and Discard, which the
 * destructor also runs, deletes it. An empty FPath means that nothing is held, which makes a
 * repeated Commit or Discard harmless. IsPartialFileName recognises the names that Create builds,
 * so both must share the same prefix, tag and suffix.
 */
#include "common/PartialFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace marvo {

namespace {

constexpr int CreateAttempts = 100;
constexpr char TagLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TagLength = 8;
constexpr char PartialSuffix[] = ".part";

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

// A moved-from string need not be empty; exchange makes it so, and the other object's destructor
// then leaves the file alone.
TPartialFile::TPartialFile(TPartialFile &&other) noexcept
    : FPath(std::exchange(other.FPath, std::string())), FFinalPath(std::move(other.FFinalPath)) {}

TPartialFile &TPartialFile::operator=(TPartialFile &&other) noexcept {
  if (this != &other) {
    Discard();
    FPath = std::exchange(other.FPath, std::string());
    FFinalPath = std::move(other.FFinalPath);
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

bool TPartialFile::Commit(std::string &error) {
  if (FPath.empty()) return true;
  // Replaces a file already at the final path. On failure FPath is kept, so Discard can still
  // delete the temporary file.
  if (std::rename(FPath.c_str(), FFinalPath.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  FPath.clear();
  return true;
}

void TPartialFile::Discard() {
  if (FPath.empty()) return;
  unlink(FPath.c_str());
  FPath.clear();
}

}  // namespace marvo
