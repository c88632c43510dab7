#pragma once

// The claims by which runs hold the output names they will write. A claim is a hidden file beside
// the output that names its owner: host, boot, process id and the process's start time. A claim
// whose process is gone (killed, crashed, or the machine restarted since) was left by a run that
// could not clean up: the next run that meets it removes it, together with the partial files that
// run left of that output, and the name is free again. No descriptor stays open for a claim, so a
// batch of any size keeps within the descriptor limit.

#include <string>

namespace marvo {

// The hidden file "<folder>.<name>.claim" by which a run holds an output name it will write.
std::string OutputClaimPath(const std::string &outputPath);

// Whether a run that is alive holds the output name. A claim of another host counts as held: its
// process cannot be asked.
bool OutputClaimHeld(const std::string &outputPath);

// Removes the claim of the output name when the run that made it is gone (with the partial files
// that run left of it). A run killed after its output took the name and before it gave the claim
// up leaves such a claim on a name whose file exists; no claim is ever made on a taken name, so
// only a look from whoever passes the name clears it.
void ClearAbandonedOutputClaim(const std::string &outputPath);

class TOutputClaim {
 public:
  enum class TResult { Made, Taken, Impossible };

  TOutputClaim() = default;
  ~TOutputClaim();
  TOutputClaim(TOutputClaim &&other) noexcept;
  TOutputClaim &operator=(TOutputClaim &&other) noexcept;
  TOutputClaim(const TOutputClaim &) = delete;
  TOutputClaim &operator=(const TOutputClaim &) = delete;

  // Claims the output name: Taken when a live run holds it or a file of that name exists;
  // Impossible when the folder takes no claim file. A claim a killed run left is cleared first.
  TResult Make(const std::string &outputPath);
  // Gives the name up (the claim file goes). Also done when the claim goes.
  void Release();
  // Why the last Make answered Impossible (the system's errno: ENOSPC, EACCES, ...).
  int Error() const { return FError; }

 private:
  std::string FOutputPath;
  bool FHeld = false;
  int FError = 0;
};

}  // namespace marvo
