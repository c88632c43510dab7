#include "app/SourcePaths.h"

#include <filesystem>
#include <system_error>

namespace marvo {

std::string AbsoluteSourcePath(const std::string &path) {
  if (path.empty()) return path;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) return path;
  const fs::path canonical = fs::weakly_canonical(absolute, error);
  std::string result = (error ? absolute.lexically_normal() : canonical).string();
  // A folder keeps no trailing separator, as the list never showed one.
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace marvo
