/*
 * Checks how files are written and read: a regular target is replaced as a whole at commit() or
 * left as it was, while FIFOs and character devices are written in place. The tests write through
 * save_file_atomic() or an AtomicFile of their own, then compare the bytes, the mode and the
 * folder's complete listing, which would reveal a leftover temporary file. Failures are compared
 * as whole messages, gathered by message_of(). Tests that need special devices or could harm the
 * system's own are skipped where the rights do not fit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include "core/error.h"
#include "core/file_io.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

fs::path path_in(const QTemporaryDir& dir, const std::string& name) {
    return path_from_qstring(dir.path()) / name;
}

// Returns the text of the Error that `action` throws. Without one it returns a marker that equals
// no expected message, so the comparison fails and shows why. Exceptions that are no Error pass
// through and fail the test.
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Follows links, and gives 0 for a path that cannot be examined: no file type matches 0, so the
// S_IS... checks then fail instead of reading an unset structure.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Names in the folder, hidden ones too, as bytes.
std::vector<std::string> names_in(const QTemporaryDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_from_qstring(dir.path())))
        names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, ReplacesTheTargetWholeOrNotAtAll) {
    QTemporaryDir dir;
    const fs::path target = path_in(dir, "p.nwk");
    save_file_atomic(target, "first");
    // Set explicitly so that the expected mode does not hang on the umask, and so that a
    // replacement made with default permissions would be noticed.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    save_file_atomic(target, "second, longer");
    EXPECT_EQ(read_file_bytes(target), "second, longer");
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(mode_of(target) & 07777, 0640u);  // the replacement keeps the permissions

    {
        AtomicFile abandoned(target);  // a writer that fails before commit()
        abandoned.write("partial");
    }
    EXPECT_EQ(read_file_bytes(target), "second, longer");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"p.nwk"});  // no leftovers
}

TEST(AtomicFile, ALargeFileHoldsExactlyItsBytes) {
    QTemporaryDir dir;
    const fs::path target = path_in(dir, "big.nwk");
    save_file_atomic(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Uneven writes past several starts of writeback: a stretch lost or written twice shows.
    std::mt19937 random(3);
    // The length is no round number, so the last block is a partial one. The bytes are random, so
    // a shifted or repeated stretch cannot look right by chance; the fixed seed makes each run the
    // same.
    std::string expected(40'000'013, '\0');
    for (char& c : expected)
        c = static_cast<char>(random());
    {
        AtomicFile file(target, AtomicFile::Size::large);
        for (size_t at = 0; at < expected.size();) {
            // Pieces of 1 to 9,000,000 bytes, the last one cut to what remains, so the file takes
            // at least five writes. The + 1 rules out empty ones.
            const size_t n = std::min<size_t>(expected.size() - at, random() % 9'000'000 + 1);
            file.write(std::string_view(expected).substr(at, n));
            at += n;
        }
        // Nothing reaches the target before this call; the block then ends the writer before the
        // file is read back.
        file.commit();
    }
    EXPECT_EQ(read_file_bytes(target), expected);
    EXPECT_EQ(mode_of(target) & 07777, 0640u);

    {
        AtomicFile abandoned(target, AtomicFile::Size::large);
        abandoned.write(std::string(20'000'000, 'x'));  // its writeback already started
    }
    EXPECT_EQ(read_file_bytes(target), expected);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"big.nwk"});
}

TEST(AtomicFile, ALinkStaysALinkToTheReplacedFile) {
    QTemporaryDir dir;
    const fs::path target = path_in(dir, "real.nwk"), link = path_in(dir, "link.nwk");
    save_file_atomic(target, "old");
    // A relative link, resolved from the folder it lies in and not from the working directory.
    // Renaming over the link itself would leave "real.nwk" with its old text.
    fs::create_symlink("real.nwk", link);
    save_file_atomic(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file_bytes(target), "new");
    // A link to a name that does not exist yet makes that file.
    const fs::path dangling = path_in(dir, "later.nwk");
    fs::create_symlink("made.nwk", dangling);
    save_file_atomic(dangling, "made");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(read_file_bytes(path_in(dir, "made.nwk")), "made");
}

TEST(AtomicFile, AFifoIsWrittenInPlaceForItsReader) {
    QTemporaryDir dir;
    const fs::path fifo = path_in(dir, "pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader needs a thread of its own: opening one end of a FIFO waits for the other end.
    // std::launch::async guarantees the thread, whereas a deferred task would start only at get(),
    // after the write had already blocked.
    auto reader = std::async(std::launch::async, [&] { return read_file_bytes(fifo); });
    const std::string text(300'000, 'x');  // more than the pipe holds at once
    save_file_atomic(fifo, text);
    // get() returns once the reader sees the end of the data, which comes when the writer closes
    // its end.
    EXPECT_EQ(reader.get(), text);
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));

    // Through a link too: the link and the FIFO stay.
    const fs::path link = path_in(dir, "to-pipe");
    fs::create_symlink("pipe", link);
    // The first reader ended with the first writer, so the second write needs a new one.
    auto second = std::async(std::launch::async, [&] { return read_file_bytes(fifo); });
    save_file_atomic(link, "through the link");
    EXPECT_EQ(second.get(), "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"pipe", "to-pipe"}));
}

TEST(AtomicFile, ACharacterDeviceIsWrittenInPlace) {
    QTemporaryDir dir;
    const fs::path null = path_in(dir, "mynull"), full = path_in(dir, "myfull");
    // On Linux major 1, minor 3 is the null device and minor 7 the full one. They are made in the
    // scratch folder, where a writer that replaced them would do no harm.
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "mknod is not permitted here";
    save_file_atomic(null, "discarded");
    EXPECT_TRUE(S_ISCHR(mode_of(null)));
    // A full device takes nothing: the system's own reason, and the device stays.
    EXPECT_EQ(message_of([&] { save_file_atomic(full, "x"); }),
              "Cannot write " + full.native() + ": No space left on device");
    EXPECT_TRUE(S_ISCHR(mode_of(full)));
    // A writer through the device (PDF) fails at commit() with the same reason.
    EXPECT_EQ(message_of([&] {
                  // What write() returns is not looked at here: the failure must not be lost in
                  // the QIODevice but come out of commit().
                  AtomicFile file(full);
                  file.device().write("%PDF-1.4");
                  file.commit();
              }),
              "Cannot write " + full.native() + ": No space left on device");
    // No temporary file may appear beside a device, since its data goes straight into it.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"myfull", "mynull"}));
}

TEST(AtomicFile, TheSystemsNullDeviceStaysADevice) {
    // As root a faulty writer would replace the system's /dev/null: only tried without rights.
    if (::geteuid() == 0) GTEST_SKIP() << "running as root";
    save_file_atomic("/dev/null", "discarded");
    EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
}

TEST(AtomicFile, RefusesAFolderAndNamesThePath) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const fs::path folder = path_in(dir, "folder");
    EXPECT_EQ(message_of([&] { save_file_atomic(folder, "x"); }),
              "Cannot write " + folder.native() + ": not a regular file");
    EXPECT_TRUE(fs::is_directory(folder));

    // Missing parent folders are not created. The message names the target that was asked for, not
    // a temporary file beside it.
    const fs::path missing = path_in(dir, "no/such/dir/p.nwk");
    EXPECT_EQ(message_of([&] { save_file_atomic(missing, "x"); }),
              "Cannot write " + missing.native() + ": No such file or directory");
    EXPECT_EQ(message_of([&] { read_file_bytes(missing); }),
              "Cannot open " + missing.native() + ": No such file or directory");
    // A folder can be opened for reading on Linux and fails only at the read, hence "Cannot read"
    // here and "Cannot open" for the missing path above.
    EXPECT_EQ(message_of([&] { read_file_bytes(folder); }),
              "Cannot read " + folder.native() + ": Is a directory");
}

TEST(FileNames, ANameThatIsNotUtf8KeepsItsBytes) {
    QTemporaryDir dir;
    const std::string name = "caf\xe9.nwk";  // Latin-1
    // Joined as bytes and passed through path_from_arg(), because a QString could not carry the
    // lone E9 byte unchanged.
    const fs::path target = path_from_arg(path_from_qstring(dir.path()).native() + "/" + name);
    save_file_atomic(target, "bytes");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
    EXPECT_EQ(read_file_bytes(target), "bytes");
    // Only the end is compared, so the test does not depend on the temporary folder's name.
    // path_text() must give the bytes back without a replacement character.
    EXPECT_EQ(path_text(target).substr(path_text(target).size() - name.size()), name);
    fs::remove(target);  // Qt's form of the name would miss it
}

}  // namespace
}  // namespace vantrel
