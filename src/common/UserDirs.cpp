/*
 * Finds a desktop user folder by trying the environment, then the user-dirs.dirs file, then the
 * home folder. UserDirectory does the lookups and reads the file, while UserDirectoryFromFile
 * parses text it is given and touches neither disk nor environment. An empty string means "not
 * found" between the steps, which moves the search on to the next source.
 */
#include "common/UserDirs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/Paths.h"

namespace marvo {

namespace {

std::string Environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A lone "/" is kept, as stripping it would leave an empty path.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "\r" is stripped too, because getline leaves it on lines with Windows endings and the closing
// quote must come last.
std::string Trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string UserDirectoryFromFile(const std::string &content, const std::string &name, const std::string &home) {
  const std::string key = "XDG_" + name + "_DIR";
  std::istringstream lines(content);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#' || line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    // The size check keeps a single quote character from passing as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // "$HOME" must end there or be followed by "/": "$HOMES/a" fails here and is then skipped for
    // not starting with "/".
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    found = value;  // the last line of a name wins, as when the shell reads the file
  }
  return found.empty() ? std::string() : WithoutTrailingSlash(found);
}

std::string UserDirectory(const std::string &name) {
  const std::string fromEnvironment = Environment(("XDG_" + name + "_DIR").c_str());
  // A relative value is ignored and the search goes on to the file.
  if (!fromEnvironment.empty() && fromEnvironment[0] == '/') return WithoutTrailingSlash(fromEnvironment);
  const std::string configHome = Environment("XDG_CONFIG_HOME");
  const std::string file =
      (configHome.empty() || configHome[0] != '/' ? HomeFolder() + "/.config" : configHome) + "/user-dirs.dirs";
  std::ifstream in(file);
  if (in) {
    std::stringstream content;
    content << in.rdbuf();
    const std::string fromFile = UserDirectoryFromFile(content.str(), name, HomeFolder());
    if (!fromFile.empty()) return fromFile;
  }
  return WithoutTrailingSlash(HomeFolder());
}

}  // namespace marvo
