// The program's parts in libraries of their own (cli/module.h): what each command loads, and
// what the program says when a part is not where it looks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/cli/cli_run.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

const QString kExample = QStringLiteral(VANTREL_TEST_DATA "/worked_example.nwk");
const QString kDrawing = QStringLiteral(VANTREL_TEST_DATA "/dxf/one_of_each_r2018.dxf");

// Runs `program` to its end and gathers the exit code and both streams. waitForFinished() keeps
// reading the two pipes while it waits, so a long loader listing on stderr cannot block the child.
// A crash is returned as -1, which matches neither of the codes the tests expect, 0 and 1. The
// timeout check is an EXPECT because gtest's fatal assertions cannot be used in a function that
// returns a value.
CliRun run(const fs::path& program, const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(program.string()), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// A query that cannot be answered without the CoolProp part, so it serves both to prove that the
// part loads and to provoke the message when it is missing.
const QStringList kProps = {QStringLiteral("props"),   QStringLiteral("--fluid"),
                            QStringLiteral("Water"),   QStringLiteral("--pressure-kpa"),
                            QStringLiteral("101.325"), QStringLiteral("--temperature-c"),
                            QStringLiteral("20")};

#ifdef __GLIBC__
// The dynamic loader's own list of what it opened (LD_DEBUG=files), per command.
// Qt Core only with the commands and the texts that need it: the program itself links none of Qt.
TEST(CliModules, CalcLoadsNeitherQtNorCoolPropUnlessItsChecksNeedTheFluid) {
    // Added to a copy of the system's environment, so the child keeps what else it needs from
    // there. The loader writes its list to stderr, which is why the checks below search `r.err`.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    // The flags are compared for equality: a part opened without need fails the test just as a
    // part not opened does.
    struct Case {
        QStringList args;
        bool coolprop, pictures, qtcore;
    };
    // Takes the files that import-dxf and render write; the folder goes with the object at the end
    // of the test.
    QTemporaryDir tmp;
    // The same calc command comes twice: as csv it loads no part, as the default table it needs
    // CoolProp for its checks. The order matters, since the long-s case is used again by its index
    // after the loop.
    const Case cases[] = {
        {{QStringLiteral("calc"), kExample, QStringLiteral("--format"), QStringLiteral("csv")},
         false,
         false,
         false},
        {{QStringLiteral("calc"), kExample}, true, false, false},
        {kProps, true, false, false},
        {{QStringLiteral("pipe"), QStringLiteral("--nps"), QStringLiteral("2"),
          QStringLiteral("--schedule"), QStringLiteral("std")},
         false,
         false,
         false},
        // A caseless "long s" is Qt's to compare; it still finds schedule STD.
        {{QStringLiteral("pipe"), QStringLiteral("--nps"), QStringLiteral("2"),
          QStringLiteral("--schedule"), QStringLiteral("\u017Ftd")},
         false,
         false,
         true},
        {{QStringLiteral("import-dxf"), kDrawing, tmp.filePath(QStringLiteral("x.nwk"))},
         false,
         false,
         true},
        {{QStringLiteral("render"), kExample, tmp.filePath(QStringLiteral("x.png"))},
         false,
         true,
         false},
    };
    for (const Case& c : cases) {
        const CliRun r = run(VANTREL_CLI, c.args, env);
        // Fatal, because a run that failed early might have opened nothing and would then satisfy
        // each `false` flag.
        ASSERT_EQ(r.status, 0) << r.err;
        // The name must follow "file=" or a slash, so it is not found inside a longer library
        // name. Its end is left open: "libQt6Core.so" also finds a name with a version after it.
        const auto opened = [&](const char* name) {
            return r.err.find(std::string("file=") + name) != std::string::npos ||
                   r.err.find(std::string("/") + name) != std::string::npos;
        };
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(opened(VANTREL_COOLPROP_MODULE), c.coolprop) << what;
        EXPECT_EQ(opened(VANTREL_PICTURES_MODULE), c.pictures) << what;
        EXPECT_EQ(opened(VANTREL_QTCORE_MODULE), c.qtcore) << what;
        // Qt Gui comes with the pictures alone: import-dxf needs Qt Core, yet must not pull in
        // Gui.
        EXPECT_EQ(opened("libQt6Gui.so"), c.pictures) << what;
        // The pictures need Qt Core as well. For render, `qtcore` is false and `pictures` true, so
        // the library must be opened although the program's own Qt Core part is not.
        EXPECT_EQ(opened("libQt6Core.so"), c.pictures || c.qtcore) << what;
    }
    // Index 4 is the long-s case. It runs again without LD_DEBUG, and the output must give the
    // schedule in its catalogue spelling.
    EXPECT_NE(run(VANTREL_CLI, cases[4].args).out.find("\"schedule\": \"STD\""), std::string::npos);
}
#endif

// The executable is copied alone into an empty folder, so no part lies near it. Commands that need
// none must work as before; the others must end with status 1 and name the part they lack.
TEST(CliModules, AMissingPartIsNamedAndOnlyItsCommandsFail) {
    QTemporaryDir tmp;
    const fs::path alone = fs::path(tmp.path().toStdString()) / "vantrel-cli";
    // copy_file() takes the permissions along, so the copy can be executed.
    fs::copy_file(VANTREL_CLI, alone);
    const CliRun csv = run(alone, {QStringLiteral("calc"), kExample, QStringLiteral("--format"),
                                   QStringLiteral("csv")});
    EXPECT_EQ(csv.status, 0) << csv.err;
    // Csv needs no part, so the lone copy has to give the same bytes as cli() does for these
    // arguments.
    EXPECT_EQ(csv.out, cli({QStringLiteral("calc"), kExample, QStringLiteral("--format"),
                            QStringLiteral("csv")})
                           .out);

    const CliRun props = run(alone, kProps);
    EXPECT_EQ(props.status, 1);
    // The whole of stderr is compared, so a second line, such as the loader's own message, would
    // fail here.
    EXPECT_EQ(props.err, std::string("vantrel-cli: Cannot load the program's part ") +
                             VANTREL_COOLPROP_MODULE + ": it is not installed with the program\n");
    // The table still comes; the checks that need the fluid's state say why they are left out.
    const CliRun table = run(alone, {QStringLiteral("calc"), kExample});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("The fluid's phase cannot be told (Cannot load the program's part"),
              std::string::npos)
        << table.out;

    const CliRun render =
        run(alone, {QStringLiteral("render"), kExample, tmp.filePath(QStringLiteral("x.png"))});
    EXPECT_EQ(render.status, 1);
    EXPECT_EQ(render.err, std::string("vantrel-cli: Cannot load the program's part ") +
                              VANTREL_PICTURES_MODULE + ": it is not installed with the program\n");

    const CliRun import =
        run(alone, {QStringLiteral("import-dxf"), kDrawing, tmp.filePath(QStringLiteral("x.nwk"))});
    EXPECT_EQ(import.status, 1);
    EXPECT_EQ(import.err, std::string("vantrel-cli: Cannot load the program's part ") +
                              VANTREL_QTCORE_MODULE + ": it is not installed with the program\n");
    // The part is missed before the target is touched: a failed import leaves no empty or partial
    // drawing behind.
    EXPECT_FALSE(fs::exists(tmp.filePath(QStringLiteral("x.nwk")).toStdString()));
}

// As installed: the program in bin, its parts in the library folder.
TEST(CliModules, TheInstalledLayoutFindsItsParts) {
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    // Both folders hang from a temporary root that did not exist at build time, so the parts must
    // be found from where the program now lies.
    const fs::path bin = root / VANTREL_BINDIR, lib = root / VANTREL_MODULE_DIR;
    fs::create_directories(bin);
    fs::create_directories(lib);
    // The build leaves the parts beside the program, and they are copied from there.
    const fs::path built = fs::path(VANTREL_CLI).parent_path();
    fs::copy_file(VANTREL_CLI, bin / "vantrel-cli");
    for (const char* part :
         {VANTREL_COOLPROP_MODULE, VANTREL_PICTURES_MODULE, VANTREL_QTCORE_MODULE})
        fs::copy_file(built / part, lib / part);
    // The three runs cover one part each: props needs CoolProp, render the pictures, import-dxf Qt
    // Core. A copy without its parts fails at these commands, as the test before shows, so success
    // here comes from the library folder.
    const CliRun props = run(bin / "vantrel-cli", kProps);
    EXPECT_EQ(props.status, 0) << props.err;
    EXPECT_EQ(props.out, cli(kProps).out);
    const CliRun render = run(bin / "vantrel-cli", {QStringLiteral("render"), kExample,
                                                    tmp.filePath(QStringLiteral("x.png"))});
    EXPECT_EQ(render.status, 0) << render.err;
    const CliRun import = run(bin / "vantrel-cli", {QStringLiteral("import-dxf"), kDrawing,
                                                    tmp.filePath(QStringLiteral("x.nwk"))});
    EXPECT_EQ(import.status, 0) << import.err;
}

}  // namespace
}  // namespace vantrel
