#include "app/WatchOutputTrouble.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Paths.h"

namespace marvo {

namespace {

// Less than this free in the output folder counts as full: no conversion gets far in it.
constexpr uint64_t LowSpaceBytes = 1024 * 1024;

bool Mentions(const std::string &message, int error) {
  return message.find(std::strerror(error)) != std::string::npos;
}

}  // namespace

std::string OutputSideTrouble(const std::string &outputFolder, TRowFailure failure, const std::string &message) {
  std::string folder = outputFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!DirectoryExists(folder)) return "the output folder " + folder + " is missing";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "the output folder " + folder + " is not writable";
  struct statvfs space;
  if (statvfs(folder.c_str(), &space) == 0 && uint64_t{space.f_bavail} * space.f_frsize < LowSpaceBytes)
    return "no space left in the output folder " + folder;
  if (failure == TRowFailure::NoOutputName) return "no output name can be claimed in " + folder;
  // A write the device refused: the engine says so in these words, for output files only. A full
  // disk is usually free again by now (the partial output went), so the words are all that is left.
  if (message.rfind("Could not write '", 0) == 0) return message;
  for (int error : {ENOSPC, EDQUOT, EROFS})
    if (Mentions(message, error)) return message;
  return std::string();
}

}  // namespace marvo
