// SPDX-License-Identifier: GPL-3.0-or-later
#include "adaptive/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmoor::adaptive {

// Workers claim indices from one shared atomic counter, so a slow item delays only its own worker.
// The calling thread is worker 0 and joins its helpers before returning, since they use its
// locals. The number of cores may be reported as 0, hence the floor of 1.
std::size_t parallelWorkers() { return std::max(1u, std::thread::hardware_concurrency()); }

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work) {
  parallelFor(count, [&](std::size_t item, std::size_t) { work(item); });
}

void parallelFor(std::size_t count,
                 const std::function<void(std::size_t item, std::size_t worker)>& work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto drain = [&](std::size_t worker) {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) {
      try {
        work(k, worker);
      } catch (...) {
        const std::lock_guard lock(failureLock);
        if (!failure) failure = std::current_exception();
        // Stops further claims; items already running still finish.
        next = count;
      }
    }
  };
  // The inner max keeps a count of 0 from wrapping; 3 items on 8 cores start 2 helpers.
  const std::size_t helpers = std::min(parallelWorkers(), std::max<std::size_t>(count, 1)) - 1;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(drain, t + 1);
    } catch (const std::system_error&) {
      break;
    }
  }
  drain(0);
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velmoor::adaptive
