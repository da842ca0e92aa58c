#pragma once

#include <string>
#include <string_view>

#include <QSaveFile>
#include <QString>

namespace vantrel {

// Whole file as bytes; fails with a message naming the path.
std::string read_file_bytes(const std::string& path);

// A file written beside its target and renamed over it by commit(): a failed or abandoned write
// never leaves a truncated file. A target that exists but is no regular file (a device, a FIFO,
// a folder) is refused, since the rename would replace it. Every failure is a vantrel::Error
// "Cannot write <path>: <why>".
class AtomicFile {
  public:
    explicit AtomicFile(const QString& path);
    explicit AtomicFile(const std::string& path);  // bytes of the local file name encoding
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  // without commit() the temporary file is removed

    // For writers that take a device (PDF, PNG).
    QIODevice& device() { return file_; }
    void write(std::string_view bytes);
    void commit();
    [[noreturn]] void fail(const QString& why);

  private:
    QString path_;
    QSaveFile file_;
    bool done_ = false;
};

// The whole text through an AtomicFile.
void save_file_atomic(const std::string& path, std::string_view bytes);

}  // namespace vantrel
