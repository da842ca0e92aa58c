#include "project/segment_list.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantrel {

namespace {

// Frees the lists no state or step holds any more on a thread of its own: freeing ten thousand
// records takes longer than the rest of a key release, and nothing waits for it.
class Releaser {
  public:
    Releaser() : worker_([this] { run(); }) { worker_.detach(); }

    void release(const Record* records) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(records);
        }
        ready_.notify_one();
    }

  private:
    void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !queue_.empty(); });
            const Record* next = queue_.front();
            queue_.pop_front();
            lock.unlock();
            delete next;
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<const Record*> queue_;
    std::thread worker_;
};

// Short lists are freed at once: handing them over would cost more than it saves.
constexpr std::size_t kReleasedAside = 512;

}  // namespace

SegmentList::SegmentList(Record records)
    : records_(new Record(std::move(records)), [](const Record* r) {
          if (r->size() < kReleasedAside) {
              delete r;
              return;
          }
          // Never destroyed: a list freed while the program ends still finds it.
          static Releaser* releaser = new Releaser;
          releaser->release(r);
      }) {}

}  // namespace vantrel
