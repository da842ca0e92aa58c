#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {

namespace {

// Beyond this, more threads cost more in start-up and memory traffic than they save on the
// jobs the program splits (thousands of segments).
constexpr std::size_t kMaxWidth = 8;

// Workers wait for one job at a time; the pool lives until the process ends, its threads
// detached so that an exit never waits for them.
class Pool {
  public:
    static Pool& instance() {
        static Pool* const pool = new Pool();  // never destroyed: detached workers use it
        return *pool;
    }

    std::size_t width() const { return workers_ + 1; }

    // Runs job(k) for k in [0, chunks), on the workers and the calling thread; false, with
    // nothing run, while the pool runs another job (a nested or a concurrent call).
    bool run(std::size_t chunks, const std::function<void(std::size_t)>& job) {
        std::unique_lock<std::mutex> serial(run_lock_, std::try_to_lock);
        if (!serial.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(m_);
            job_ = &job;
            chunks_ = chunks;
            next_.store(0);
            busy_ = 0;
            ++generation_;
        }
        wake_.notify_all();
        work();
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [&] { return busy_ == 0 && next_.load() >= chunks_; });
        job_ = nullptr;
        return true;
    }

  private:
    Pool() {
        const std::size_t hw = std::max<std::size_t>(1, std::thread::hardware_concurrency());
        workers_ = std::min(hw, kMaxWidth) - 1;
        for (std::size_t k = 0; k < workers_; ++k) {
            try {
                std::thread([this] { loop(); }).detach();
            } catch (const std::system_error&) {
                workers_ = k;  // fewer threads than asked: the caller does the rest
                break;
            }
        }
    }

    void work() {
        for (;;) {
            const std::size_t k = next_.fetch_add(1);
            if (k >= chunks_) return;
            (*job_)(k);
        }
    }

    void loop() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [&] { return generation_ != seen && job_; });
                seen = generation_;
                ++busy_;
            }
            work();
            {
                std::lock_guard<std::mutex> lock(m_);
                --busy_;
            }
            done_.notify_all();
        }
    }

    std::size_t workers_ = 0;
    std::mutex run_lock_, m_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t chunks_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace

std::size_t parallel_width() {
    return Pool::instance().width();
}

void parallel_for(std::size_t n, std::size_t grain,
                  const std::function<void(std::size_t, std::size_t)>& body) {
    if (n == 0) return;
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t width = n <= grain ? 1 : parallel_width();
    // A few chunks per thread even out uneven items.
    const std::size_t chunks = std::min((n + grain - 1) / grain, width * 4);
    if (chunks <= 1) {
        body(0, n);
        return;
    }
    std::vector<std::exception_ptr> failures(chunks);
    const std::function<void(std::size_t)> job = [&](std::size_t k) {
        try {
            body(n * k / chunks, n * (k + 1) / chunks);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    // Called from inside a job, or beside another caller: this thread does it all.
    if (!Pool::instance().run(chunks, job)) {
        body(0, n);
        return;
    }
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

}  // namespace vantrel
