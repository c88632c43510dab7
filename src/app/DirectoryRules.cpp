/*
 * Decides whether a folder can take output and finds an unused name for a new one. The default
 * constructor reads and parses the mount table once, so an object does not notice later mounts.
 * Check resolves the path first, then tests system folders, the covering mount and write access in
 * that order, and the first refusal wins. The table and the write test can also be passed in.
 */
#include "app/DirectoryRules.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace marvo {

namespace {

bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

// "\ooo" with a first digit of at most 3, as the kernel writes blanks, tabs and backslashes.
bool IsOctalEscape(const std::string &field, size_t i) {
  // The caller must make sure that three characters follow i. A first digit of at most 3 keeps the
  // value within a byte: 377 is 255.
  return field[i + 1] >= '0' && field[i + 1] <= '3' && IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3]);
}

std::string Unescape(const std::string &field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctalEscape(field, i)) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The skip passes the three digits, so a
      // decoded backslash never starts another escape.
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Compares whole items, so "errors=remount-ro" does not count as "ro".
bool HasOption(const std::string &options, const std::string &option) {
  std::istringstream list(options);
  std::string item;
  while (std::getline(list, item, ','))
    if (item == option) return true;
  return false;
}

// True when `path` is `folder` or lies below it.
bool IsWithin(const std::string &path, const std::string &folder) {
  if (folder == "/") return true;
  // The character after the prefix must be a slash: "/run/user" lies within "/run", "/runner" does
  // not.
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// A table that cannot be opened yields empty text and so no mounts; Check then skips its mount
// tests.
std::string ReadMountTable() {
  std::ifstream file("/proc/self/mounts");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::vector<TMountEntry> ParseMountTable(const std::string &text) {
  std::vector<TMountEntry> mounts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type, options;
    if (!(fields >> device >> mountPoint >> type >> options)) continue;
    // Unescaped only after the line was split, as a decoded blank would otherwise break the mount
    // point into two fields.
    mounts.push_back({Unescape(mountPoint), type, HasOption(options, "ro")});
  }
  return mounts;
}

TDirectoryRules::TDirectoryRules()
    : TDirectoryRules(ParseMountTable(ReadMountTable()),
                      [](const std::string &folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }) {}

TDirectoryRules::TDirectoryRules(std::vector<TMountEntry> mounts, TWritableCheck writable)
    : FMounts(std::move(mounts)), FWritable(std::move(writable)) {}

bool TDirectoryRules::IsSystemFolder(const std::string &canonicalFolder) {
  for (const char *root : {"/proc", "/sys", "/dev", "/run"})
    if (IsWithin(canonicalFolder, root)) return true;
  return false;
}

// The longest mount point containing the folder wins, so "/media/disc" goes before "/". The
// pointer refers into FMounts and lives no longer than this object.
const TMountEntry *TDirectoryRules::MountOf(const std::string &folder) const {
  const TMountEntry *best = nullptr;
  // Later lines of the table cover earlier ones mounted at the same point.
  for (const TMountEntry &mount : FMounts)
    if (IsWithin(folder, mount.MountPoint) && (!best || mount.MountPoint.size() >= best->MountPoint.size()))
      best = &mount;
  return best;
}

TFolderRefusal TDirectoryRules::Check(const std::string &folder) const {
  if (folder.empty()) return TFolderRefusal::NoFolder;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return TFolderRefusal::NoFolder;
  // Links are resolved before the tests, so a link leading into "/proc" is refused like "/proc"
  // itself.
  std::string canonical = std::filesystem::weakly_canonical(folder, error).string();
  if (error || canonical.empty()) canonical = folder;
  if (canonical.size() > 1 && canonical.back() == '/') canonical.pop_back();
  if (IsSystemFolder(canonical)) return TFolderRefusal::SystemFolder;
  if (const TMountEntry *mount = MountOf(canonical)) {
    // Tested before the read-only flag, since a disc is usually mounted read-only too and would
    // get the less exact reason.
    if (mount->FileSystem == "iso9660" || mount->FileSystem == "udf") return TFolderRefusal::OpticalDisc;
    if (mount->ReadOnly) return TFolderRefusal::ReadOnlyMount;
  }
  if (FWritable && !FWritable(canonical)) return TFolderRefusal::NotWritable;
  return TFolderRefusal::None;
}

// Counts up from 2: "Video", then "Video (2)", "Video (3)". Nothing is created or reserved here,
// so the caller's own mkdir can still find the name taken.
std::string FreeFolderName(const std::string &parent, const std::string &baseName) {
  const std::filesystem::path folder(parent);
  std::error_code error;
  std::string name = baseName;
  // Anything of that name counts, a file or a dangling link too: mkdir would fail on it.
  for (int number = 2; std::filesystem::exists(std::filesystem::symlink_status(folder / name, error)); ++number)
    name = baseName + " (" + std::to_string(number) + ")";
  return name;
}

}  // namespace marvo
