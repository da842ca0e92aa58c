#include "core/file_io.h"

#include <QFile>
#include <QFileInfo>

#include "core/error.h"

namespace vantrel {

std::string read_file_bytes(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot open " + path + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error("Cannot read " + path + ": " + file.errorString().toStdString());
    return bytes.toStdString();
}

AtomicFile::AtomicFile(const std::string& path) : AtomicFile(QFile::decodeName(path.c_str())) {}

AtomicFile::AtomicFile(const QString& path) : path_(path), file_(path) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) fail(QStringLiteral("not a regular file"));
    if (!file_.open(QIODevice::WriteOnly)) fail(file_.errorString());
}

AtomicFile::~AtomicFile() {
    if (!done_ && file_.isOpen()) file_.cancelWriting();
}

void AtomicFile::write(std::string_view bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (file_.write(bytes.data(), size) != size) fail(file_.errorString());
}

void AtomicFile::commit() {
    done_ = true;
    if (!file_.commit()) fail(file_.errorString());
}

void AtomicFile::fail(const QString& why) {
    if (!done_ && file_.isOpen()) file_.cancelWriting();
    done_ = true;
    throw Error("Cannot write " + std::string(QFile::encodeName(path_).constData()) + ": " +
                why.toStdString());
}

void save_file_atomic(const std::string& path, std::string_view bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace vantrel
