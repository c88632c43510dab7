#include "app/AutoJobs.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace marvo {

int AutoJobCount(int fileCount, int cores) {
  return std::max(1, std::min(fileCount, cores));
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A process limited to some cores (taskset, a container) sees them here, not in the machine's count.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace marvo
