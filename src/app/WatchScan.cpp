/*
 * Lists the files of a watched folder that are worth converting, and moves finished originals out
 * of it. ScanWatchFolder starts ScanFolder at the watched folder with an empty TWatchScan, which
 * the recursion hands down and fills, asking the rules about folders and names on the way.
 * MoveToDoneFolder tries one numbered name after another, by rename, by hard link or by
 * CopyExclusively, whichever the file system allows. These tell a taken name by EEXIST in errno,
 * so errno has to survive until the caller looks at it.
 */
#include "app/WatchScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "app/OutputClaims.h"

namespace marvo {

namespace {

// Numbers run from 0 to 9999, so "a.mp4" is tried last as "a (9999).mp4" before the move gives up.
constexpr int MaxDoneNames = 10000;

// Subfolders are entered only after this folder has been read and closed, so one directory handle
// is open at a time, however deep the tree.
void ScanFolder(const TWatchRules &rules, const std::string &folder, TWatchScan &scan) {
  DIR *dir = opendir(folder.c_str());
  if (!dir) {
    // Folders is still empty only when the watched folder itself fails to open; a subfolder that
    // cannot be opened is just passed over.
    if (scan.Folders.empty()) scan.FolderMissing = true;
    return;
  }
  scan.Folders.push_back(folder);
  // Asked of the open handle, not of the path, so the identity is that of the folder being read
  // even if its name changes hands meanwhile. An unknown one is stored as 0, 0 to keep FolderIds
  // in step with Folders.
  struct stat self;
  const bool known = fstat(dirfd(dir), &self) == 0;
  scan.FolderIds.emplace_back(known ? static_cast<uint64_t>(self.st_dev) : 0,
                              known ? static_cast<uint64_t>(self.st_ino) : 0);
  // All names are gathered first, because a claim file may be listed after the file it belongs to.
  std::set<std::string> names;
  std::vector<std::string> subfolders;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.insert(name);
  }
  closedir(dir);
  for (const std::string &name : names) {
    const std::string path = folder + "/" + name;
    struct stat info;
    // The file may have gone since its name was read.
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      if (rules.Settings().Recursive && rules.EntersFolder(path)) subfolders.push_back(path);
      continue;
    }
    // A link to a file counts as that file; a link to a folder is not followed.
    if (S_ISLNK(info.st_mode) && (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) continue;
    if (!S_ISREG(info.st_mode) || !rules.Considers(path)) continue;
    // For "a.mp4" the claim is ".a.mp4.claim"; OutputClaimHeld is asked only when that name was
    // listed.
    if (names.count("." + name + ".claim") && OutputClaimHeld(path)) continue;
    // For a link, the size and time are those of its target, while the path stays the link's.
    scan.Files.push_back(
        {path, static_cast<int64_t>(info.st_size),
         static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(info.st_mtim.tv_nsec)});
  }
  for (const std::string &subfolder : subfolders) ScanFolder(rules, subfolder, scan);
}

// "<stem> (n)<ext>" for n > 0.
std::string NumberedName(const std::string &name, int n) {
  if (n == 0) return name;
  // The last dot counts: "a.tar.gz" with 2 gives "a.tar (2).gz". A dot in front starts no
  // extension, so ".a" gives ".a (2)".
  const size_t dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : std::string();
  return stem + " (" + std::to_string(n) + ")" + ext;
}

// Copies into a file that must not exist yet, keeping the modification time; false with errno.
bool CopyExclusively(const std::string &from, const std::string &to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info;
  if (fstat(in, &info) != 0) {
    close(in);
    return false;
  }
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  // Leaves before the unlink further down, so a file that was already there stays untouched.
  if (out < 0) {
    const int saved = errno;
    close(in);
    errno = saved;
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may take only part of the buffer, so it goes on from what was taken; an interrupted
    // one is tried again.
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno != EINTR) ok = false;
      if (put > 0) done += put;
    }
    if (!ok) break;
  }
  // Set after the last write, which would change the modification time again. The fsync comes
  // before success is reported because the caller then removes the source.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  ok = ok && futimens(out, times) == 0 && fsync(out) == 0;
  const int saved = errno;
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) {
    unlink(to.c_str());
    errno = saved;
  }
  return ok;
}

}  // namespace

TWatchScan ScanWatchFolder(const TWatchRules &rules) {
  TWatchScan scan;
  ScanFolder(rules, rules.Settings().Folder, scan);
  return scan;
}

std::string MoveToDoneFolder(const std::string &path, const std::string &doneFolder, std::string &error) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string folder = doneFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Makes the last level only; a missing parent is an error.
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    error = "cannot make " + folder + ": " + std::strerror(errno);
    return std::string();
  }
  for (int n = 0; n < MaxDoneNames; ++n) {
    const std::string target = folder + "/" + NumberedName(name, n);
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno == EINVAL) {
      // A file system without the no-replace rename: a hard link is just as exclusive.
      if (link(path.c_str(), target.c_str()) == 0) {
        unlink(path.c_str());
        return target;
      }
      if (errno == EEXIST) continue;
    }
    // The errno may come from the rename or from the link above.
    if (errno == EXDEV) {
      if (CopyExclusively(path, target)) {
        unlink(path.c_str());
        return target;
      }
      if (errno == EEXIST) continue;
    }
    error = "cannot move it to " + folder + ": " + std::strerror(errno);
    return std::string();
  }
  error = "no free name in " + folder;
  return std::string();
}

}  // namespace marvo
