#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel {

// Writes a large file past the page cache: the bytes are gathered into aligned blocks that a
// thread of their own writes with O_DIRECT while the next ones fill. Copying hundreds of MB into
// the page cache cost as much as the disk took to store them, and the fsync after it then had
// all of it still to write. Linux only; elsewhere, or where the file system does not take
// direct writes, start() gives nothing and the file is written as before.
class DirectWriter {
  public:
    // A writer for fd, a new empty regular file open for writing, or null when its file system
    // does not take direct writes. The fd stays the caller's.
    static std::unique_ptr<DirectWriter> start(int fd);

    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;
    ~DirectWriter();  // stops the thread; blocks not yet written are dropped

    // Room for about `bytes` allocated ahead, a hint that may be refused: direct writes into
    // room the file already has neither allocate nor change its size, and 800 MB went in 0.41-0.51
    // s against 0.57-0.70 s. finish() cuts what is left over.
    void reserve(std::uint64_t bytes);
    // Each returns 0, or the errno of the first failed write (then every later call fails).
    int write(std::string_view bytes);
    // Writes what is left and waits for it; the file then holds exactly the bytes given, ready
    // for fsync. Leaves the fd without O_DIRECT.
    int finish();

    static constexpr std::size_t kBlock = 8 << 20;

  private:
    DirectWriter(int fd, std::size_t align);
    struct Block {
        char* data;
        std::size_t size;
        std::uint64_t offset;
    };
    void run();
    int write_block(const Block& b);  // on the writing thread
    void hand_over();                 // the block being filled goes to the thread

    const int fd_;
    const std::size_t align_;
    std::vector<std::unique_ptr<char, void (*)(void*)>> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char*> free_;
    std::deque<Block> queued_;
    bool writing_ = false;  // the thread holds a block
    bool stop_ = false;
    int error_ = 0;
    bool direct_ = true;  // the fd still has O_DIRECT
    char* filling_ = nullptr;
    std::size_t used_ = 0;
    std::uint64_t offset_ = 0;  // of the block being filled
    std::uint64_t reserved_ = 0;
    std::thread thread_;
};

}  // namespace vantrel
