#include "core/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

QString resource_path(const QString& rel_path) {
    QString dir = qEnvironmentVariable("VANTREL_RESOURCE_DIR");
    if (dir.isEmpty() && QCoreApplication::instance()) {
        const QString shipped = QDir(QCoreApplication::applicationDirPath())
                                    .absoluteFilePath(QStringLiteral("../share/vantrel"));
        if (QFileInfo(shipped).isDir()) dir = shipped;
    }
    if (dir.isEmpty()) dir = QDir::currentPath();
    return QDir::cleanPath(QDir(dir).absoluteFilePath(rel_path));
}

}  // namespace vantrel
