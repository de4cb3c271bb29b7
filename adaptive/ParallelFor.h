// SPDX-License-Identifier: GPL-3.0-or-later
// Runs independent pieces of work on every core: the cost filters' bands of rows and the code's
// segments. Falls back to the calling thread alone when no thread can be started.
#pragma once

#include <cstddef>
#include <functional>

namespace velmoor::adaptive {

// The most workers a parallelFor runs at once: one per core.
std::size_t parallelWorkers();

// Calls work(k) once for every k in [0, count), spread over the machine's cores; returns when
// all are done. Exceptions thrown by work are passed on (the first one).
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

// The same, telling each call which worker (below parallelWorkers()) runs it, so that a worker
// can keep memory from one piece of work to its next.
void parallelFor(std::size_t count,
                 const std::function<void(std::size_t item, std::size_t worker)>& work);

}  // namespace velmoor::adaptive
