#pragma once

#include <cstddef>
#include <functional>

namespace vantrel {

// Runs body(begin, end) over [0, n) in chunks of at least `grain` items on a few threads of one
// process-wide pool, the caller's thread among them, and returns when all are done. A failure
// in a chunk is passed on after every chunk ended: the one of the lowest chunk, so that the
// first failing item in order is the one reported, as a plain loop would. A call from inside
// a body, or while another thread's call runs, does its items on the calling thread.
void parallel_for(std::size_t n, std::size_t grain,
                  const std::function<void(std::size_t begin, std::size_t end)>& body);

// The threads parallel_for uses at most, the caller's included.
std::size_t parallel_width();

}  // namespace vantrel
