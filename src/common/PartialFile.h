#pragma once

#include <string>

namespace marvo {

// A file that is written under a hidden name beside its final name and takes the final name only
// when it is complete (Commit renames it, atomically replacing a file of that name, or, when asked
// to keep existing files, never over one). Until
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
  // For an output whose name was chosen to be free (the program's naming): a file that takes that
  // name meanwhile (written by hand, or by a program that ignores claims) is never replaced. The
  // written file takes the next free name of the output naming sequence instead
  // ("<base>_(new_N)<ext>"), which FinalPath answers from then on and TakeCommittedName tells
  // whoever planned the first name. Otherwise the file replaces whatever has its name, as a
  // caller naming the output itself expects.
  void SetKeepExisting(bool keep) { FKeepExisting = keep; }
  // Gives the written file its final name. False with the system's reason in `error`.
  bool Commit(std::string &error);
  // Removes the hidden file now (nothing when it was committed or never made).
  void Discard();

 private:
  std::string FPath;
  std::string FFinalPath;
  bool FKeepExisting = false;
};

// The name after `path` in the output naming sequence: "<base>_(new)<suffix>" is followed by
// "<base>_(new_1)<suffix>", "<base>_(new_N)<suffix>" by "<base>_(new_N+1)<suffix>" (the last such
// mark of the file name counts); any other name "<name><ext>" by "<name>_(new)<ext>", where the
// extension is what follows the file name's last ".".
std::string FollowingOutputName(const std::string &path);

// The name a committed file finally took when the one planned for it was taken by then (once:
// the answer is forgotten); `plannedPath` itself otherwise. Any thread.
std::string TakeCommittedName(const std::string &plannedPath);

// The hidden name a partial file of `finalPath` starts with: "<folder>/.<name>.".
std::string PartialFilePrefix(const std::string &finalPath);
// Whether `fileName` (without folder) is the name of a partial file of `finalPath`.
bool IsPartialFileName(const std::string &fileName, const std::string &finalPath);

}  // namespace marvo
