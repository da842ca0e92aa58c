#include "core/direct_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

// Blocks in turn: one being filled, one being written, the rest queued between them.
constexpr int kBlocks = 4;

#ifdef __linux__
bool set_direct(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}
#endif

}  // namespace

std::unique_ptr<DirectWriter> DirectWriter::start([[maybe_unused]] int fd) {
#if defined(__linux__) && defined(STATX_DIOALIGN)
    // Only a file system that states its alignment: tmpfs, for one, accepts O_DIRECT but
    // copies into its pages all the same.
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &st) != 0) return nullptr;
    if (!(st.stx_mask & STATX_DIOALIGN) || st.stx_dio_mem_align == 0 ||
        st.stx_dio_offset_align == 0)
        return nullptr;
    const std::size_t align =
        std::max<std::size_t>({st.stx_dio_mem_align, st.stx_dio_offset_align, 4096});
    if (kBlock % align != 0 || !set_direct(fd, true)) return nullptr;
    return std::unique_ptr<DirectWriter>(new DirectWriter(fd, align));
#else
    return nullptr;
#endif
}

DirectWriter::DirectWriter(int fd, std::size_t align) : fd_(fd), align_(align) {
    for (int k = 0; k < kBlocks; ++k) {
        char* data = static_cast<char*>(std::aligned_alloc(align_, kBlock));
        if (!data) break;
        blocks_.emplace_back(data, std::free);
        free_.push_back(data);
    }
    if (free_.empty()) error_ = ENOMEM;
    thread_ = std::thread([this] { run(); });
}

DirectWriter::~DirectWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DirectWriter::reserve([[maybe_unused]] std::uint64_t bytes) {
#ifdef __linux__
    if (bytes > reserved_ && ::fallocate(fd_, 0, 0, static_cast<off_t>(bytes)) == 0)
        reserved_ = bytes;
#endif
}

int DirectWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!filling_) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !free_.empty() || error_ != 0; });
            if (error_) return error_;
            filling_ = free_.back();
            free_.pop_back();
        }
        const std::size_t n = std::min(bytes.size(), kBlock - used_);
        std::memcpy(filling_ + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
        if (used_ == kBlock) hand_over();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void DirectWriter::hand_over() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back({filling_, used_, offset_});
    }
    changed_.notify_all();
    offset_ += used_;
    filling_ = nullptr;
    used_ = 0;
}

void DirectWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !queued_.empty(); });
        if (stop_) return;
        const Block b = queued_.front();
        queued_.pop_front();
        writing_ = true;
        const bool failed = error_ != 0;  // after a failure the rest is only given back
        lock.unlock();
        const int code = failed ? 0 : write_block(b);
        lock.lock();
        writing_ = false;
        if (code && !error_) error_ = code;
        free_.push_back(b.data);
        changed_.notify_all();
    }
}

int DirectWriter::write_block([[maybe_unused]] const Block& b) {
#ifdef __linux__
    std::size_t done = 0;
    while (done < b.size) {
        const ssize_t n =
            ::pwrite(fd_, b.data + done, b.size - done, static_cast<off_t>(b.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EINVAL && direct_) {
            // A file system may accept the flag and refuse the write, and a short write leaves
            // the rest unaligned: the rest goes through the page cache, whose errors are plain.
            if (!set_direct(fd_, false)) return errno;
            direct_ = false;
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
#else
    return ENOSYS;
#endif
}

int DirectWriter::finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return (queued_.empty() && !writing_) || error_ != 0; });
        if (error_) return error_;
    }
#ifdef __linux__
    // The thread is idle now. The last block, shorter than the alignment allows, goes through
    // the page cache: the file ends at its last byte without a truncation.
    if (direct_) {
        if (!set_direct(fd_, false)) return errno;
        direct_ = false;
    }
    if (used_ > 0) {
        const int code = write_block({filling_, used_, offset_});
        if (code) {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = code;
            return code;
        }
        offset_ += used_;
        used_ = 0;
    }
    if (reserved_ > offset_ && ::ftruncate(fd_, static_cast<off_t>(offset_)) != 0) return errno;
    return 0;
#else
    return ENOSYS;
#endif
}

}  // namespace vantrel
