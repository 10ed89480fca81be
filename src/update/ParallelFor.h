#pragma once
// Runs body(0) .. body(count - 1) on up to `threads` worker threads, which take the indexes in turn,
// and returns when all are done; the calling thread only waits. For blocking work on many files
// (stat, hashing), where the system calls and the disk, not one core, are the bound. The body must
// touch only the data of its own index.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace hall {

template <class Body>
void ParallelFor(std::size_t count, std::size_t threads, Body&& body) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(i);
    };
    threads = std::min(
        {threads, count, static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()))});
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
}

} // namespace hall
