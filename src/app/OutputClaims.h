#pragma once

// The claims by which runs hold the output names they will write. A claim is a hidden file beside
// the output, locked by the run for as long as it holds the name. The lock goes with the process
// however the process ends, so a claim file that nobody locks was left by a run that was killed:
// the next run that meets it removes it, together with the partial files that run left of that
// output, and the name is free again.

#include <string>

namespace marvo {

// The hidden file "<folder>.<name>.claim" by which a run holds an output name it will write.
std::string OutputClaimPath(const std::string &outputPath);

// Whether a run that is alive holds the output name. A claim on a file system that keeps no locks
// counts as held (as it did before claims were locked).
bool OutputClaimHeld(const std::string &outputPath);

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

 private:
  std::string FOutputPath;
  int FFile = -1;  // the claim file, locked while the claim is held
};

}  // namespace marvo
