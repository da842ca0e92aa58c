#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/error.h"
#include "core/file_io.h"

namespace vantrel {
namespace {

std::string path_in(const QTemporaryDir& dir, const char* name) {
    return QFile::encodeName(dir.filePath(QString::fromUtf8(name))).toStdString();
}

TEST(AtomicFile, ReplacesTheTargetWholeOrNotAtAll) {
    QTemporaryDir dir;
    const std::string target = path_in(dir, "p.nwk");
    save_file_atomic(target, "first");
    save_file_atomic(target, "second, longer");
    EXPECT_EQ(read_file_bytes(target), "second, longer");

    {
        AtomicFile abandoned(target);  // a writer that fails before commit()
        abandoned.write("partial");
    }
    EXPECT_EQ(read_file_bytes(target), "second, longer");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("p.nwk")});  // no leftovers
}

TEST(AtomicFile, RefusesTargetsThatAreNoRegularFile) {
    QTemporaryDir dir;
    const std::string fifo = path_in(dir, "pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    for (const std::string& target : {fifo, path_in(dir, "folder"), std::string("/dev/null")}) {
        try {
            save_file_atomic(target, "x");
            ADD_FAILURE() << target << " was written";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write " + target + ": not a regular file");
        }
    }
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // still the FIFO, not replaced by a file
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(AtomicFile, FailuresNameThePath) {
    QTemporaryDir dir;
    const std::string missing = path_in(dir, "no/such/dir/p.nwk");
    EXPECT_THROW(save_file_atomic(missing, "x"), Error);
    try {
        read_file_bytes(missing);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open " + missing + ": ", 0), 0u);
    }
}

}  // namespace
}  // namespace vantrel
