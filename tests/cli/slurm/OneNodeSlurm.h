#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace marvo::test {

// A Slurm cluster of one node, this machine, started in a temporary folder for the test's life:
// munged with a key of its own, slurmctld and slurmd in the foreground, on free ports, without
// cgroups or accounting. The commands (sbatch, squeue, ...) reach it through SLURM_CONF, which the
// constructor sets for this process and the programs it starts. The destructor cancels what is
// left of its jobs and stops the three daemons by their process ids.
class TOneNodeSlurm {
 public:
  TOneNodeSlurm();
  ~TOneNodeSlurm();
  TOneNodeSlurm(const TOneNodeSlurm &) = delete;
  TOneNodeSlurm &operator=(const TOneNodeSlurm &) = delete;

  // Empty when the cluster runs; otherwise what failed, with the daemon's log.
  const std::string &Error() const { return FError; }
  const std::string &Folder() const { return FDir.Path(); }

 private:
  pid_t Start(const std::vector<std::string> &argv, const std::string &logFile);
  bool WaitFor(const std::string &what, int seconds, const std::string &log, bool (TOneNodeSlurm::*ready)());
  bool MungeReady();
  bool ControllerReady();
  bool NodeIdle();
  void WriteConfig();

  TTempDir FDir;
  std::string FError;
  std::vector<pid_t> FDaemons;  // in the order started
};

}  // namespace marvo::test
