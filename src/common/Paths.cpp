/*
 * Works out where the program finds its data and keeps its settings, state and output, and offers
 * the small path helpers this needs. Locations come from environment variables first and fall back
 * to fixed places under the home folder. Nothing is cached, so each call sees the environment and
 * the disk as they are then. Asking for a location creates nothing; ForceDirectories does that,
 * and FolderCouldBeMade builds on it for a trial run.
 */
#include "common/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/MessageLocale.h"
#include "common/UserDirs.h"

namespace marvo {

std::string HomeFolder() {
  const char *home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/tmp");
}

std::string IncludeTrailingPathDelimiter(const std::string &folder) {
  // An empty folder stays empty: with a slash added it would name the root.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::string ExecutableFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the link, data is looked for relative to the working directory.
  if (ec) return "./";
  return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

bool ConfigFolderOverridden() {
  const char *overridden = std::getenv("MARVO_CONFIG_DIR");
  return overridden && *overridden;
}

namespace {

// $<variable>/marvovideoconverter/, or <home>/<fallback>/marvovideoconverter/: the base directory
// specification ignores a relative value.
std::string BaseDirectoryFolder(const char *variable, const char *fallback) {
  const char *xdg = std::getenv(variable);
  const std::string base = xdg && *xdg == '/' ? std::string(xdg) : HomeFolder() + "/" + fallback;
  return IncludeTrailingPathDelimiter(base) + "marvovideoconverter/";
}

}  // namespace

std::string ConfigFolder() {
  // The check comes first because a std::string must not be built from the null that getenv gives
  // for an unset variable.
  if (ConfigFolderOverridden()) return IncludeTrailingPathDelimiter(std::getenv("MARVO_CONFIG_DIR"));
  return UserConfigFolder();
}

std::string UserConfigFolder() {
  return BaseDirectoryFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserStateFolder() {
  return BaseDirectoryFolder("XDG_STATE_HOME", ".local/state");
}

bool HoldsProfileFile(const std::string &folder) {
  return FileExists(IncludeTrailingPathDelimiter(folder) + "marvovideoformat.ini");
}

std::string DataFolder() {
  const std::string exeFolder = ExecutableFolder();
  if (HoldsProfileFile(exeFolder)) return exeFolder;
  // The package is built from a tree configured for any prefix: the data beside the installed
  // programs is the one that belongs to them.
  const std::string installed = exeFolder + "../share/marvovideoconverter/";
  // For a program in /usr/bin/ this is /usr/bin/../share/marvovideoconverter/; the ".." stays in
  // the answer.
  if (HoldsProfileFile(installed)) return installed;
  return IncludeTrailingPathDelimiter(MARVO_DATA_DIR);
}

std::string DefaultOutputFolder() {
  return UserDirectory("VIDEOS") + "/videoconverter";
}

std::string FallbackFolder() {
  return HomeFolder() + "/videoconverter";
}

std::string DefaultSnapshotFolder() {
  // The Chinese name is the program's own; in any other language a name its users can read.
  return UserDirectory("PICTURES") + (ChineseMessageLocale() ? "/视频转换" : "/Marvo snapshots");
}

bool ForceDirectories(const std::string &folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // create_directories also answers false for a folder that was already there, so the disk is
  // asked instead.
  return DirectoryExists(folder);
}

bool FolderCouldBeMade(const std::string &folder) {
  namespace fs = std::filesystem;
  if (folder.empty()) return false;
  if (DirectoryExists(folder)) return true;
  // The folders that are missing, deepest first, so that what the try makes is removed again
  // (remove leaves a folder that someone filled meanwhile).
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path path = fs::path(folder).lexically_normal(); !path.empty(); path = path.parent_path()) {
    // A trailing slash leaves an empty last part; dropping it lists "a/b/" once, as "a/b".
    if (!path.has_filename()) path = path.parent_path();
    // Stops at the first ancestor that exists, or at the root, which is its own parent.
    if (fs::exists(path, error) || path == path.parent_path()) break;
    missing.push_back(path);
  }
  const bool made = ForceDirectories(folder);
  // Runs after a failed try too, since some parents may have been made. With only /x there, /x/a/b
  // goes before /x/a, which is empty by then.
  for (const fs::path &path : missing) fs::remove(path, error);
  return made;
}

bool FileExists(const std::string &path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtractFilePath(const std::string &path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string &path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string &path) {
  const std::string name = ExtractFileName(path);
  // Searching the name alone keeps a dot in a folder out of it: "a.b/c" has no extension,
  // "c.tar.gz" has ".gz".
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace marvo
