#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/OutputClaims.h"

namespace marvo {

// Called with the warning text when the stored output folder cannot be created and the default
// folder is used instead. The window shows it in a message box; the command line prints it.
using TOutputFolderWarning = std::function<void(const std::string &message)>;

// "<folder><base>_(new)<suffix>", or the first "<folder><base>_(new_N)<suffix>" (N = 1, 2, ...)
// that neither exists, nor is in `planned`, nor is claimed by a live run (OutputClaimHeld). `folder` must end with
// "/"; base is the source's file name without folder and extension; the suffix is OutputSuffix.
std::string NewOutputName(const std::string &folder, const std::string &sourcePath, const std::string &suffix,
                          const std::set<std::string> &planned = {});

// What follows "_(new)" or "_(new_N)" in every output name: "." + the profile's extension.
std::string OutputSuffix(const std::string &extension);

// The names a run started now would write for `sources`, in this order, into `folder` (ending with
// "/"): what TOutputPlanner::Plan answers for them, without claiming anything. The list's target
// column shows them, so what it shows is what Start writes.
std::vector<std::string> PlanOutputNames(const std::string &folder, const std::vector<std::string> &sources,
                                         const std::string &suffix);

// The output folder a run started now would use, with a trailing "/", without creating it.
std::string StoredOutputFolder(const std::string &settingsFile);

// The output folder of a run with a trailing "/": OutPutDir of the user settings file (default
// $HOME/videoconverter), created with its missing parents. When it cannot be created, `warn` gets
// "无法创建输出目录:<folder>.It will create default directory <default>!", the default folder is
// created and stored as OutPutDir, and that folder is used.
std::string PrepareOutputFolder(const std::string &settingsFile, const TOutputFolderWarning &warn);
// The same for naming files before anything is converted (files added to the list): the folders
// are only tried, and nothing is left behind; the fallback is still stored and warned about.
std::string PlanOutputFolder(const std::string &settingsFile, const TOutputFolderWarning &warn);

// The output naming rule for one source: the prepared output folder and NewOutputName in it.
std::string OutputPathFor(const std::string &settingsFile, const std::string &sourcePath, const std::string &suffix,
                          const TOutputFolderWarning &warn);

// Names the outputs of a whole run before any of them is written, so that sources with the same
// base name (or a name planned twice) never share an output. Each name is claimed (TOutputClaim):
// its claim file is created exclusively, so two runs planning into one folder at the same moment
// (two programs, or the window and the command line) never get the same name, and a name a killed
// run left claimed is taken again. The engine writes the output under
// a hidden partial name and renames it over the final name at the end, so the final name never
// holds a half-written file; the claim keeps the name while it is still free. Claims are given up
// with Release and when the planner goes.
class TOutputPlanner {
 public:
  explicit TOutputPlanner(std::string folder);
  ~TOutputPlanner();
  TOutputPlanner(const TOutputPlanner &) = delete;
  TOutputPlanner &operator=(const TOutputPlanner &) = delete;

  const std::string &Folder() const { return FFolder; }
  // The output path of a source, claimed. Empty when the folder takes no claim file; LastError
  // then says why in the system's words ("No space left on device").
  std::string Plan(const std::string &sourcePath, const std::string &suffix);
  const std::string &LastError() const { return FLastError; }
  // Gives up the claim of a planned path (its output was written, or will never be).
  void Release(const std::string &path);
  // Gives up the claim and the plan: a later Plan of the same source may take the name again (its
  // output was never written and is to be made once more).
  void Forget(const std::string &path);

 private:
  std::string FFolder;
  std::set<std::string> FPlanned;
  std::map<std::string, TOutputClaim> FClaimed;
  std::string FLastError;
};

}  // namespace marvo
