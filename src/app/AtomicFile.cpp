/*
 * Reads whole files or just their heads, and replaces a file through a temporary sibling renamed
 * over it. A write resolves links first, then fills, flushes and closes the temporary file before
 * the rename, and flushes the folder last. Until that rename succeeds, a guard removes the
 * temporary file whenever an exception leaves the function. The write takes no lock itself: a
 * caller that reads, changes and writes back has to hold a TFileWriteLock around the whole cycle.
 */
#include "app/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/Format.h"
#include "common/Paths.h"

namespace marvo {

namespace {

// Closes the descriptor and removes the temporary file unless the rename has taken it over.
class TTempFileGuard {
 public:
  TTempFileGuard(int fd, std::string path) : FFd(fd), FPath(std::move(path)) {}
  ~TTempFileGuard() {
    if (FFd >= 0) close(FFd);
    if (!FCommitted) unlink(FPath.c_str());
  }
  TTempFileGuard(const TTempFileGuard &) = delete;
  TTempFileGuard &operator=(const TTempFileGuard &) = delete;
  int Fd() const { return FFd; }
  bool Close() {
    const int rc = close(FFd);
    // Given up even when close fails, so the destructor cannot close a number that has since been
    // reused.
    FFd = -1;
    return rc == 0;
  }
  void Commit() { FCommitted = true; }

 private:
  int FFd;
  std::string FPath;
  bool FCommitted = false;
};

[[noreturn]] void Fail(const std::string &path, const char *what, int error) {
  throw std::runtime_error(Format("Unable to write to %s: %s (%s)", path.c_str(), what, std::strerror(error)));
}

// Renaming onto a link would replace the link itself, hence the lookup. A link whose target does
// not exist yet resolves too; on an error the path is used as given.
std::string ResolveTarget(const std::string &path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const auto target = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

// The process id separates programs and the counter separates calls within one: the first write of
// "/a/b.ini" by process 12 uses "/a/.b.ini.12.0.tmp".
std::string TemporaryNameFor(const std::string &target) {
  static std::atomic<unsigned> counter{0};
  return ExtractFilePath(target) + "." + ExtractFileName(target) +
         Format(".%d.%u.tmp", static_cast<int>(getpid()), counter.fetch_add(1));
}

void SyncFolder(const std::string &folder) {
  // Makes the rename itself durable; a failure here does not undo the already visible new file.
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string &path) {
  if (!FileExists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets the fail bit on `text`, not on `in`, so it comes back as an empty string.
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::optional<TFileHead> ReadFileHead(const std::string &path, uint64_t maxBytes) {
  if (!FileExists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  TFileHead head;
  // One byte beyond the limit tells whether more follows.
  constexpr size_t Chunk = 1 << 16;
  char buffer[Chunk];
  while (in && head.Text.size() <= maxBytes) {
    // With a limit of 10, a 25-byte file yields 11 bytes and is cut to 10; a 10-byte file hits its
    // end at 10 and stays whole.
    const uint64_t wanted = std::min<uint64_t>(Chunk, maxBytes + 1 - head.Text.size());
    in.read(buffer, static_cast<std::streamsize>(wanted));
    head.Text.append(buffer, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  if (head.Text.size() > maxBytes) {
    head.Text.resize(static_cast<size_t>(maxBytes));
    head.Whole = false;
  }
  return head;
}

void WriteFileAtomically(const std::string &path, const std::string &content) {
  const std::string target = ResolveTarget(path);
  const std::string folder = ExtractFilePath(target);
  if (!folder.empty() && !ForceDirectories(folder))
    throw std::runtime_error(Format("Unable to write to %s: cannot create its folder", path.c_str()));

  const std::string tempPath = TemporaryNameFor(target);
  const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, "cannot create a temporary file", errno);
  TTempFileGuard temp(fd, tempPath);

  struct stat existing {};
  // The umask narrows the mode given to open, so an existing file's bits are set explicitly.
  if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) fchmod(fd, existing.st_mode & 07777);

  const char *data = content.data();
  size_t left = content.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path, "write failed", errno);
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // Flushed before the rename, or a crash could leave the new name on incomplete data.
  if (fsync(fd) != 0) Fail(path, "flush failed", errno);
  if (!temp.Close()) Fail(path, "close failed", errno);
  if (rename(tempPath.c_str(), target.c_str()) != 0) Fail(path, "rename failed", errno);
  temp.Commit();
  SyncFolder(folder);
}

TFileWriteLock::TFileWriteLock(const std::string &path) {
  const std::string target = ResolveTarget(path);
  const std::string folder = ExtractFilePath(target);
  if (!folder.empty() && !ForceDirectories(folder)) return;
  // The target cannot carry the lock: each rename puts a new file there, while a lock stays with
  // the old one.
  FFd = open((folder + "." + ExtractFileName(target) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (FFd < 0) return;
  while (flock(FFd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    close(FFd);
    FFd = -1;
    return;
  }
}

TFileWriteLock::~TFileWriteLock() {
  // Closing the descriptor lets go of the lock.
  if (FFd >= 0) close(FFd);
}

}  // namespace marvo
