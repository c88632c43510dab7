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

std::string RandomTag() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
  std::string tag;
  for (int i = 0; i < 8; ++i) tag += letters[pick(generator)];
  return tag;
}

}  // namespace

std::string PartialFilePrefix(const std::string &finalPath) {
  const size_t slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  return folder + "." + name + ".";
}

TPartialFile::~TPartialFile() {
  Discard();
}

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
    const std::string path = prefix + RandomTag() + ".part";
    // Read and write for everyone the umask allows, as any new output: the rename keeps the mode.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      FPath = path;
      FFinalPath = finalPath;
      return true;
    }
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
