#include "core/mapped_file.h"

#include <cstring>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/file_io.h"

namespace vantrel {

MappedFile::MappedFile(const std::filesystem::path& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t length = (size + kMappedSpare + page - 1) / page * page;
        // Zero pages first, the file over their start: the spare bytes are readable even when
        // the file ends at a page boundary. Pages are mapped as they are read, not up front: a
        // big file is read in pieces on several threads, which then map their own pieces.
        void* area = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area != MAP_FAILED) {
            void* file = ::mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
            if (file == area) {
                ::close(fd);
                data_ = static_cast<const char*>(area);
                size_ = size;
                mapped_ = length;
                return;
            }
            ::munmap(area, length);
        }
    }
    if (fd >= 0) ::close(fd);
#endif
    // Pipes, empty files, systems without mappings: read as always.
    copy_ = read_file_bytes(path);
    copy_.reserve(copy_.size() + kMappedSpare);
    data_ = copy_.data();
    size_ = copy_.size();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      copy_(std::move(other.copy_)) {
    if (!mapped_) data_ = copy_.data();
}

MappedFile::~MappedFile() {
#ifndef _WIN32
    if (mapped_) ::munmap(const_cast<char*>(data_), mapped_);
#endif
}

#ifndef _WIN32
namespace {

const char* g_fault_message = nullptr;

extern "C" void on_mapping_fault(int) {
    // Only async-signal-safe calls here.
    const char* m = g_fault_message;
    if (m != nullptr) (void)!::write(STDERR_FILENO, m, std::strlen(m));
    ::_exit(1);
}

}  // namespace
#endif

void exit_on_mapping_fault(const char* message) {
#ifndef _WIN32
    g_fault_message = message;
    struct sigaction action {};
    action.sa_handler = on_mapping_fault;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
#else
    (void)message;
#endif
}

}  // namespace vantrel
