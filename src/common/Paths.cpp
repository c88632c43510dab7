#include "common/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace marvo {

namespace {

std::string HomeFolder() {
  const char *home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/tmp");
}

}  // namespace

std::string IncludeTrailingPathDelimiter(const std::string &folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::string ExecutableFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string ConfigFolder() {
  if (const char *overridden = std::getenv("MARVO_CONFIG_DIR"); overridden && *overridden)
    return IncludeTrailingPathDelimiter(overridden);
  const std::string exeFolder = ExecutableFolder();
  if (access(exeFolder.c_str(), W_OK) == 0) return exeFolder;
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string base = xdg && *xdg ? std::string(xdg) : HomeFolder() + "/.config";
  return IncludeTrailingPathDelimiter(base) + "marvovideoconverter/";
}

std::string DataFolder() {
  const std::string exeFolder = ExecutableFolder();
  if (FileExists(exeFolder + "marvovideoformat.ini")) return exeFolder;
  return IncludeTrailingPathDelimiter(MARVO_DATA_DIR);
}

std::string DefaultOutputFolder() {
  return HomeFolder() + "/videoconverter";
}

std::string DefaultSnapshotFolder() {
  return HomeFolder() + "/视频转换";
}

bool ForceDirectories(const std::string &folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return DirectoryExists(folder);
}

bool FileExists(const std::string &path) {
  struct stat st {};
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
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace marvo
