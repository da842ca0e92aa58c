// Odd targets and names for every writer of the command-line tool: file names that are not
// UTF-8, and devices that take nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include "core/file_io.h"
#include "project/project_file.h"
#include "tests/cli/cli_run.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// vantrel-cli with arguments as bytes (QProcess would pass them as UTF-8), run in `dir`.
CliRun cli_bytes(const std::vector<std::string>& args, const fs::path& dir) {
    // The child's output goes to files rather than pipes, so it cannot block on a full pipe while
    // the parent waits for it to end.
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the chdir() below, so a relative `dir` would still lead to the same files.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit() ends the forked copy at once: exit() would flush stdio buffers inherited from
        // the test program and run its exit handlers a second time.
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(127);
        // The pointers borrow the strings of `args`, which stay alive until execv() replaces the
        // process. The casts are needed because execv() takes pointers to non-const char, and the
        // list has to end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(VANTREL_CLI)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);  // a private folder: no warning about it
        ::execv(VANTREL_CLI, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so a crash cannot be mistaken for one of the program's
    // own statuses.
    CliRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file_bytes(out),
             read_file_bytes(err)};
    // Removed before returning, because callers compare the complete content of `dir` with the
    // files they expect.
    fs::remove(out);
    fs::remove(err);
    return r;
}

// The folder's files as raw bytes. directory_iterator promises no order, so they are sorted for
// the comparison.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliTargets, NamesThatAreNotUtf8AreReadAndWrittenByTheirBytes) {
    QTemporaryDir tmp;
    const fs::path dir = path_from_qstring(tmp.path());
    // In UTF-8 the byte E9 starts a sequence of three, but here a dash, a dot or the end of the
    // name follows. No decoding to text and back could be relied on to return the same name.
    const std::string cafe = "caf\xe9";  // Latin-1
    save_file_atomic(dir / (cafe + ".nwk"),
                     read_file_bytes(VANTREL_TEST_DATA "/worked_example.nwk"));
    save_file_atomic(dir / (cafe + ".dxf"), read_file_bytes(VANTREL_TEST_DATA "/dxf/blocks.dxf"));

    // The names are relative and resolve because cli_bytes() runs the program in `dir`. Each
    // command both reads and writes a name with the odd byte.
    const std::vector<std::vector<std::string>> runs = {
        {"calc", cafe + ".nwk", "--write", cafe + "-calc.nwk"},
        {"report", cafe + ".nwk", cafe + ".pdf"},
        {"render", cafe + ".nwk", cafe + ".png"},
        {"plot", cafe + ".nwk", cafe + ".svg", "--kind", "profile"},
        {"import-dxf", cafe + ".dxf", cafe + "-dxf.nwk"},
    };
    for (const auto& args : runs) {
        const CliRun r = cli_bytes(args, dir);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    // The complete listing is compared: a re-encoded name or a temporary file left behind would
    // show as an extra entry. The dash sorts before the dot, so the two "-" names come first.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{cafe + "-calc.nwk", cafe + "-dxf.nwk",
                                                       cafe + ".dxf", cafe + ".nwk", cafe + ".pdf",
                                                       cafe + ".png", cafe + ".svg"}));
    EXPECT_EQ(read_project_text(read_file_bytes(dir / (cafe + "-calc.nwk"))).project_name,
              "Pump house");
    // A readable project is not enough: the drawing's items must have arrived in it.
    EXPECT_FALSE(read_project_text(read_file_bytes(dir / (cafe + "-dxf.nwk")))
                     .drawing_state["items"]
                     .empty());
    EXPECT_EQ(read_file_bytes(dir / (cafe + ".pdf")).substr(0, 5), "%PDF-");
    const std::string png = read_file_bytes(dir / (cafe + ".png"));
    // Decoded from bytes, since QImage takes file names as QString. With no size asked for, render
    // makes 1100 × 700.
    EXPECT_EQ(QImage::fromData(reinterpret_cast<const uchar*>(png.data()), int(png.size())).size(),
              QSize(1100, 700));
    EXPECT_NE(read_file_bytes(dir / (cafe + ".svg")).find("<svg"), std::string::npos);

    const CliRun missing = cli_bytes({"calc", "absent-" + cafe + ".nwk"}, dir);
    EXPECT_EQ(missing.status, 1);
    // The message repeats the name with its original byte, just as it was given.
    EXPECT_EQ(missing.err,
              "vantrel-cli: Cannot open absent-" + cafe + ".nwk: No such file or directory\n");
    for (const std::string& name : names_in(dir))
        fs::remove(dir / name);  // Qt's form of the names would miss them
}

// The system's link to the standard output, a pipe here, is written into, not replaced.
TEST(CliTargets, WriteToTheStandardOutput) {
    const CliRun r = cli({"calc", VANTREL_TEST_DATA "/worked_example.nwk", "--format", "csv",
                          "--write", "/dev/stdout"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The csv table and the written project share one stream. Everything from this opening brace
    // on must read as a project, so no table text may follow it.
    const size_t json = r.out.find("{\n  \"project_name\": \"Pump house\"");
    ASSERT_NE(json, std::string::npos) << r.out;
    EXPECT_EQ(read_project_text(r.out.substr(json)).project_name, "Pump house");
    EXPECT_EQ(r.out.rfind("i,j,", 0), 0u);  // the table first
}

// A device that takes nothing, made in the scratch folder where mknod is permitted; the
// system's /dev/full only without root rights, which a faulty writer could replace.
std::optional<fs::path> full_device(const fs::path& dir) {
    const fs::path made = dir / "full";
    // Major 1, minor 7 is the Linux device that answers each write with "No space left on device".
    // Creating it needs privileges, and a refusal leads to the fallback below.
    if (::mknod(made.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) return made;
    if (::geteuid() != 0 && fs::exists("/dev/full")) return fs::path("/dev/full");
    return std::nullopt;
}

TEST(CliTargets, AFullDeviceGivesTheSystemsReasonInOneLine) {
    QTemporaryDir tmp;
    const fs::path dir = path_from_qstring(tmp.path());
    const std::optional<fs::path> full = full_device(dir);
    // Skipped rather than failed: as root without mknod, the only device left would be the
    // system's own, which must not be put at risk.
    if (!full) GTEST_SKIP() << "no full device: mknod is not permitted and this runs as root";
    const std::string example = VANTREL_TEST_DATA "/worked_example.nwk";
    // One run for each way of writing: project text, PDF and picture. The error must read the same
    // for the three.
    const std::vector<std::vector<std::string>> runs = {
        {"calc", example, "--write", full->native()},
        {"report", example, full->native()},
        {"render", example, full->native()},
    };
    for (const auto& args : runs) {
        const CliRun r = cli_bytes(args, dir);
        EXPECT_EQ(r.status, 1) << args[0];
        // Equality with the whole of stderr proves the single line: neither a library's warning
        // nor a second report may join it.
        EXPECT_EQ(r.err,
                  "vantrel-cli: Cannot write " + full->native() + ": No space left on device\n")
            << args[0];
        struct stat st {};
        // Checked after each run, because a writer that renames a finished temporary file over its
        // target would turn the device into a regular file.
        ASSERT_EQ(::stat(full->c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << args[0] << " replaced the device";
    }
}

}  // namespace
}  // namespace vantrel
