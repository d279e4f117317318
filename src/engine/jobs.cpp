#include "engine/jobs.h"

#include <sched.h>  // sched_getaffinity

#include <algorithm>
#include <thread>  // hardware_concurrency

namespace qv {

unsigned defaultJobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpus = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(static_cast<unsigned>(std::max(cpus, 1)), 1u, kMaxJobs);
}

}  // namespace qv
