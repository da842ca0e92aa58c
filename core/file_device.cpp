// The file writer's Qt side: a device for writers that take one, and dialogs' file names.
#include <QFile>
#include <QIODevice>
#include <QString>

#include "core/error.h"
#include "core/file_io.h"

namespace vantrel {

namespace fs = std::filesystem;

fs::path path_from_qstring(const QString& name) {
#ifdef _WIN32
    return fs::path(name.toStdWString());
#else
    return fs::path(QFile::encodeName(name).toStdString());
#endif
}

// Hands a device writer's bytes to the file; a failure is kept for commit(), since no
// exception may pass through the writer's code.
class AtomicFileDevice : public QIODevice {
  public:
    explicit AtomicFileDevice(AtomicFile& file) : file_(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (file_.error_.empty()) {
            try {
                file_.write(std::string_view(data, static_cast<size_t>(size)));
                return size;
            } catch (const Error&) {
            }
        }
        setErrorString(QString::fromStdString(file_.error_));
        return -1;
    }

  private:
    AtomicFile& file_;
};

QIODevice& AtomicFile::device() {
    if (!device_) device_ = std::make_shared<AtomicFileDevice>(*this);
    return *device_;
}

}  // namespace vantrel
