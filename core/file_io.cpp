#include "core/file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/error.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// The few calls that differ between POSIX and Windows; each sets errno on failure.
#ifdef _WIN32
int open_for_reading(const fs::path& p) {
    return ::_wopen(p.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int open_new(const fs::path& p) {
    return ::_wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}
int open_in_place(const fs::path& p) {
    return ::_wopen(p.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
long long read_some(int fd, char* data, size_t size) {
    return ::_read(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}
long long write_some(int fd, const char* data, size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}
int sync_file(int fd) {
    return ::_commit(fd);
}
int close_file(int fd) {
    return ::_close(fd);
}
constexpr bool kRetry = false;
#else
int open_for_reading(const fs::path& p) {
    return ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
}
int open_new(const fs::path& p) {
    return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int open_in_place(const fs::path& p) {
    return ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
}
long long read_some(int fd, char* data, size_t size) {
    return ::read(fd, data, std::min<size_t>(size, INT_MAX));
}
long long write_some(int fd, const char* data, size_t size) {
    return ::write(fd, data, std::min<size_t>(size, INT_MAX));
}
int sync_file(int fd) {
    return ::fsync(fd);
}
int close_file(int fd) {
    return ::close(fd);
}
constexpr bool kRetry = true;
#endif

// A large file's writeback is started after each such stretch. Writing 800 MB and syncing it
// took 0.25-0.30 s so (32 MB stretches; 16 did as well in the DXF import), 0.4-0.7 s with
// O_DIRECT, and mostly over 0.9 s with the page cache left to fill (writes throttled, the
// fsync writing it all).
constexpr std::uint64_t kWritebackStride = 16 << 20;

bool interrupted() {
    return kRetry && errno == EINTR;
}

std::string system_text(int code) {
    return std::generic_category().message(code);
}

// The file a chain of symbolic links ends at (which need not exist yet).
fs::path link_target(fs::path p) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

// A fresh name beside the target, created by this call alone.
int create_temporary(const fs::path& final, fs::path& temp) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path folder = final.parent_path();
    fs::path base = final.filename();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, ".%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        fs::path name = base;
        name += suffix;
        temp = folder / name;
        const int fd = open_new(temp);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

fs::path path_from_arg(std::string_view arg) {
#ifdef _WIN32
    return fs::path(std::u8string(arg.begin(), arg.end()));
#else
    return fs::path(std::string(arg));
#endif
}

std::string path_text(const fs::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.native();
#endif
}

std::string read_file_bytes(const fs::path& path) {
    int fd;
    do {
        fd = open_for_reading(path);
    } while (fd < 0 && interrupted());
    if (fd < 0) throw Error("Cannot open " + path_text(path) + ": " + system_text(errno));
    std::string bytes;
    std::error_code ec;
    const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    // Straight into one buffer: project and DXF files of hundreds of MB are read whole.
    bytes.resize(!ec && size > 0 ? static_cast<size_t>(size) + 1 : 65536);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() * 2);
        const long long n = read_some(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && interrupted()) continue;
        if (n < 0) {
            const int code = errno;
            close_file(fd);
            throw Error("Cannot read " + path_text(path) + ": " + system_text(code));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close_file(fd);
    bytes.resize(got);
    return bytes;
}

AtomicFile::AtomicFile(const fs::path& path, Size size) : target_(path), final_(link_target(path)) {
    // The type through every link, the system's own ones (/dev/stdout) included.
    std::error_code ec;
    const fs::file_status st = fs::status(target_, ec);
    const fs::file_type type = ec ? fs::file_type::not_found : st.type();
    if (type == fs::file_type::character || type == fs::file_type::fifo) {
        // A FIFO opens when its reader does, as a shell's redirection would.
        do {
            fd_ = open_in_place(target_);
        } while (fd_ < 0 && interrupted());
        if (fd_ < 0) fail(system_text(errno));
        return;
    }
    if (type != fs::file_type::not_found && type != fs::file_type::regular)
        fail("not a regular file");
    fd_ = create_temporary(final_, temp_);
    if (fd_ < 0) {
        const int code = errno;
        temp_.clear();
        fail(system_text(code));
    }
    // The replacement keeps the permissions of the file it replaces.
    if (type == fs::file_type::regular) fs::permissions(temp_, st.permissions(), ec);
    streamed_ = size == Size::large;
#ifdef __linux__
    // Renaming over a large file frees its cached pages then and there, a good part of the
    // save on disk: they are let go of beside the writing instead. The file on disk stays as it
    // is until the rename, and a file in memory (tmpfs) ignores the advice. A mere hint: without
    // a thread for it, nothing is lost.
    if (streamed_ && type == fs::file_type::regular) {
        try {
            release_ = std::thread([path = final_] {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) return;
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            });
        } catch (const std::system_error&) {
        }
    }
#endif
}

AtomicFile::~AtomicFile() {
    abandon();
}

void AtomicFile::write(std::string_view bytes) {
    if (done_ || fd_ < 0) fail(error_.empty() ? "the file is closed" : error_);
    if (!error_.empty()) fail(error_);
    const size_t size = bytes.size();
    while (!bytes.empty()) {
        const long long n = write_some(fd_, bytes.data(), bytes.size());
        if (n < 0 && interrupted()) continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full device.
            error_ = system_text(n < 0 ? errno : ENOSPC);
            fail(error_);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    written_ += size;
    if (streamed_ && written_ - writeback_to_ >= kWritebackStride) start_writeback();
}

void AtomicFile::start_writeback() {
#ifdef __linux__
    // Started, not waited for; a failure shows at the fsync.
    ::sync_file_range(fd_, static_cast<off_t>(writeback_to_),
                      static_cast<off_t>(written_ - writeback_to_), SYNC_FILE_RANGE_WRITE);
#endif
    writeback_to_ = written_;
}

void AtomicFile::commit() {
    if (done_) fail(error_.empty() ? "the file is closed" : error_);
    if (!error_.empty()) fail(error_);
    if (!temp_.empty() && sync_file(fd_) != 0) fail(system_text(errno));
    if (release_.joinable()) release_.join();
    const int fd = fd_;
    fd_ = -1;
    if (close_file(fd) != 0) fail(system_text(errno));
    if (!temp_.empty()) {
        std::error_code ec;
        fs::rename(temp_, final_, ec);
        if (ec) fail(ec.message());
    }
    done_ = true;
}

void AtomicFile::abandon() {
    if (release_.joinable()) release_.join();
    if (fd_ >= 0) close_file(fd_);
    fd_ = -1;
    if (!done_ && !temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
    done_ = true;
}

void AtomicFile::fail(const std::string& why) {
    abandon();
    throw Error("Cannot write " + path_text(target_) + ": " + why);
}

void save_file_atomic(const fs::path& path, std::string_view bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace vantrel
