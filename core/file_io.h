#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

class QIODevice;
class QString;

namespace vantrel {

// File names travel as std::filesystem::path from where they are given to where the file is
// opened: on POSIX a name is bytes and need not be UTF-8 (Qt's QString form of such a name
// loses the byte), on Windows it is the wide name.

// A command-line argument: its bytes on POSIX, UTF-8 on Windows.
std::filesystem::path path_from_arg(std::string_view arg);
// A name a dialog chose.
std::filesystem::path path_from_qstring(const QString& name);
// The name for messages: its bytes on POSIX, UTF-8 on Windows.
std::string path_text(const std::filesystem::path& path);

// Whole file as bytes (a regular file, a pipe, a device); fails with "Cannot open <path>: <why>"
// or "Cannot read <path>: <why>", the why in the system's words.
std::string read_file_bytes(const std::filesystem::path& path);

// A file's writer. A regular file or a new name is written beside its target and renamed over
// it by commit(): a failed or abandoned write never leaves a truncated file, and a symbolic link
// stays a link to the replaced file. A character device or a FIFO is written straight into
// (renaming would replace it with a file). A folder or any other kind of target is refused.
// Every failure is a vantrel::Error "Cannot write <path>: <why>", the why in the system's words.
class AtomicFile {
  public:
    // large: hundreds of MB. Their writeback to the disk is started as they are written, so
    // that the page cache never holds much that is dirty and the fsync has little left to do;
    // the file's bytes and the commit are the same.
    enum class Size { ordinary, large };
    explicit AtomicFile(const std::filesystem::path& path, Size size = Size::ordinary);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  // without commit() the temporary file is removed

    // For writers that take a device (PDF). A failed write through it fails commit().
    // (file_device.cpp, with Qt.)
    QIODevice& device();
    void write(std::string_view bytes);
    void commit();
    [[noreturn]] void fail(const std::string& why);

    bool writes_in_place() const { return temp_.empty(); }

  private:
    void abandon();
    void start_writeback();

    std::filesystem::path target_;  // as named, for messages
    std::filesystem::path final_;   // after symbolic links
    std::filesystem::path temp_;    // empty when written in place
    int fd_ = -1;
    bool done_ = false;
    std::string error_;                             // the first failed write's reason
    std::shared_ptr<QIODevice> device_;             // made with Qt only when asked for
    bool streamed_ = false;                         // a large file's writeback starts early
    std::uint64_t written_ = 0, writeback_to_ = 0;  // bytes, and those whose writeback started
    std::thread release_;                           // lets go of the replaced file's cached pages
    friend class AtomicFileDevice;
};

// The whole text through an AtomicFile.
void save_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vantrel
