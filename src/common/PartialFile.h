#pragma once

#include <string>

namespace marvo {

// A file that is written under a hidden name beside its final name and takes the final name only
// when it is complete (Commit renames it, which replaces a file of that name atomically). Until
// then the hidden file is removed when the object goes, so a failed or stopped writer never leaves
// a half-written file under a name that looks finished.
class TPartialFile {
 public:
  TPartialFile() = default;
  ~TPartialFile();
  TPartialFile(TPartialFile &&other) noexcept;
  TPartialFile &operator=(TPartialFile &&other) noexcept;
  TPartialFile(const TPartialFile &) = delete;
  TPartialFile &operator=(const TPartialFile &) = delete;

  // Creates a new empty file "<folder of finalPath>/.<name>.<random>.part" (never an existing one).
  // False with the system's reason in `error` when the folder takes no new file.
  bool Create(const std::string &finalPath, std::string &error);
  bool Active() const { return !FPath.empty(); }
  const std::string &Path() const { return FPath; }
  const std::string &FinalPath() const { return FFinalPath; }
  // Gives the written file its final name. False with the system's reason in `error`.
  bool Commit(std::string &error);
  // Removes the hidden file now (nothing when it was committed or never made).
  void Discard();

 private:
  std::string FPath;
  std::string FFinalPath;
};

// The hidden name a partial file of `finalPath` starts with: "<folder>/.<name>.".
std::string PartialFilePrefix(const std::string &finalPath);
// Whether `fileName` (without folder) is the name of a partial file of `finalPath`.
bool IsPartialFileName(const std::string &fileName, const std::string &finalPath);

}  // namespace marvo
