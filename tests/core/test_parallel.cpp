#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel.h"

namespace vantrel {
namespace {

TEST(ParallelFor, EveryItemOnceWhateverTheSize) {
    for (const size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{100'003}}) {
        std::vector<std::atomic<int>> seen(n);
        parallel_for(n, 64, [&](size_t begin, size_t end) {
            ASSERT_LE(begin, end);
            for (size_t k = begin; k < end; ++k)
                ++seen[k];
        });
        for (size_t k = 0; k < n; ++k)
            ASSERT_EQ(seen[k].load(), 1) << k << " of " << n;
    }
}

// A loop inside a loop, or beside another thread's, runs on the calling thread.
TEST(ParallelFor, NestedAndConcurrentCallsFinish) {
    std::atomic<size_t> total{0};
    auto outer = [&] {
        parallel_for(64, 1, [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k)
                parallel_for(1000, 10, [&](size_t b, size_t e) { total += e - b; });
        });
    };
    std::thread other(outer);
    outer();
    other.join();
    EXPECT_EQ(total.load(), 2u * 64u * 1000u);
}

// The failure passed on is the first one in order, as a plain loop stopping there would give,
// and every chunk has ended when it arrives.
TEST(ParallelFor, TheFirstFailureInOrderIsPassedOn) {
    for (int run = 0; run < 20; ++run) {
        std::atomic<size_t> done{0};
        try {
            parallel_for(20'000, 100, [&](size_t begin, size_t end) {
                for (size_t k = begin; k < end; ++k) {
                    if (k == 15'000 || k == 4'321 || k == 19'999)
                        throw std::runtime_error("item " + std::to_string(k));
                    ++done;
                }
            });
            FAIL() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 4321");
        }
        const size_t after = done.load();
        EXPECT_GE(after, 4'321u);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(done.load(), after);  // nothing runs on behind the caller's back
    }
}

}  // namespace
}  // namespace vantrel
