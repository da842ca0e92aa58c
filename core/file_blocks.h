#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vantrel {

// A regular file read by position, a block at a time, from any thread: a reader that walks a
// file of hundreds of MB holds only the blocks it works on. Not open (is_open() false) for what
// is not a regular file or cannot be opened, and on systems without positioned reads; the
// caller then reads the file whole, with that reading's messages.
class FileBlocks {
  public:
    explicit FileBlocks(const std::filesystem::path& path);
    ~FileBlocks();
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    bool is_open() const { return fd_ >= 0; }
    std::size_t size() const { return size_; }
    // Appends the bytes [offset, offset + n) to `out`, fewer at the end of the file; false when
    // the system fails the read or the file is now shorter than it was.
    bool read(std::size_t offset, std::size_t n, std::string& out) const;

  private:
    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace vantrel
