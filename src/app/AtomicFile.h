#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvo {

// Whole content of a file, or nothing when it cannot be opened (missing, unreadable, a folder).
std::optional<std::string> ReadWholeFile(const std::string &path);

// The first `maxBytes` bytes of a file, and whether that is all of it; nothing when it cannot be
// opened. Memory stays bounded however large the file is.
struct TFileHead {
  std::string Text;
  bool Whole = true;
};
std::optional<TFileHead> ReadFileHead(const std::string &path, uint64_t maxBytes);

// Replaces the file at `path` with `content` so that a reader sees either the old or the new file,
// never a mix: the text goes to a temporary file in the same folder, is flushed to disk and then
// renamed over the target. Missing folders are created. A symbolic link is followed, so the file
// it points at is replaced and the link stays. An existing file keeps its permission bits.
// Throws std::runtime_error naming the path when the file cannot be written.
void WriteFileAtomically(const std::string &path, const std::string &content);

// Holds an exclusive lock on the hidden ".<file>.lock" beside the file at `path` (the link's target for a
// symbolic link) while it lives, so that the read-change-write cycles of several processes on one
// file follow each other instead of losing each other's changes. Where no lock file can be made
// (a folder that takes no new file) it holds nothing; the write that follows fails on its own.
class TFileWriteLock {
 public:
  explicit TFileWriteLock(const std::string &path);
  ~TFileWriteLock();
  TFileWriteLock(const TFileWriteLock &) = delete;
  TFileWriteLock &operator=(const TFileWriteLock &) = delete;
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

}  // namespace marvo
