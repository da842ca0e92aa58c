#pragma once

#include <gtest/gtest.h>

#include <string>

#include <QProcess>
#include <QStringList>

namespace vantrel {

// One run of vantrel-cli: exit status (-1 when it crashed) and what it printed.
struct CliRun {
    int status;
    std::string out, err;
};

inline CliRun cli(const QStringList& args) {
    QProcess p;
    p.start(QString::fromUtf8(VANTREL_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

}  // namespace vantrel
