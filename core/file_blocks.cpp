/*
 * Reads stretches of a regular file with pread, which takes its position as an argument and moves
 * no shared one, so several threads can call read() on one object. The size found at opening
 * bounds each request, and a failed open leaves fd_ at -1, which read() refuses.
 */
#include "core/file_blocks.h"

#include <algorithm>
#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

FileBlocks::FileBlocks(const std::filesystem::path& path) {
#ifndef _WIN32
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::size_t>(st.st_size);
#else
    (void)path;
#endif
}

FileBlocks::~FileBlocks() {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#endif
}

bool FileBlocks::read(std::size_t offset, std::size_t n, std::string& out) const {
#ifndef _WIN32
    // An offset equal to size_ passes and appends nothing; past this test the subtraction below
    // cannot wrap.
    if (fd_ < 0 || offset > size_) return false;
    n = std::min(n, size_ - offset);
    const std::size_t at = out.size();
    out.resize(at + n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r =
            ::pread(fd_, out.data() + at + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        // Zero here means the file ended before size_; the bytes already read stay in `out`.
        if (r <= 0) {
            out.resize(at + got);
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
#else
    (void)offset;
    (void)n;
    (void)out;
    return false;
#endif
}

}  // namespace vantrel
