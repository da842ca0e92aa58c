/*
 * Runs vantrel-cli import-dxf as a child process and checks the project file it writes, or that it
 * writes none when it refuses. The drawings are fixtures from the test data or short DXF texts put
 * together here and saved to a temporary directory. Results are read back with the project reader,
 * and mostly the number of drawing items is compared, since a layer filter or a tolerance shows in
 * it. The memory check reads the usage of finished child processes, so it has to come after the
 * runs it measures.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/file_io.h"
#include "hydraulics/fittings.h"
#include "project/fluid_frame.h"
#include "project/project_file.h"
#include "tests/cli/cli_run.h"

namespace vantrel {
namespace {

QString fixture(const char* name) {
    return QStringLiteral(VANTREL_TEST_DATA "/dxf/") + QString::fromUtf8(name);
}

// The returned path is good while dir lives: QTemporaryDir removes the directory and its files
// when it is destroyed.
QString write_dxf(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    save_file_atomic(path.toStdString(), text);
    return path;
}

// DXF text is pairs of lines, a group code and then its value. This is one line on layer PIPES
// from (0, 0) to (100, 50), codes 10 and 20 giving the start and 11 and 21 the end.
const std::string kLineFile =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nPIPES\n10\n0\n20\n0\n11\n100\n21\n50\n"
    "0\nENDSEC\n0\nEOF\n";

TEST(CliImportDxf, WritesANewProjectHoldingTheDrawing) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("imported.nwk"));
    const CliRun r = cli(
        {QStringLiteral("import-dxf"), write_dxf(dir, QStringLiteral("line.dxf"), kLineFile), out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "imported 1 item.\n");

    const std::string text = read_file_bytes(out.toStdString());
    // The drawing is scaled to fit and turned over, as y grows downwards on the canvas: 100 units
    // become 1120 and 50 become 560, both by 11.2, so (0, 0) lands on (20, 580) and (100, 50) on
    // (1140, 20).
    const Record item = Record::parse(R"({"type": "line", "coords": [20.0, 580.0, 1140.0, 20.0],
        "fill": "#111", "width": 2, "capstyle": "round", "tags": ["imported", "edge"]})");
    // Byte for byte what the project writer makes of a new project with this drawing.
    ProjectModel model;
    model.drawing_state = Record{{"items", Record::array({item})}};
    // Empty texts stand for the fluid settings of a project in which nothing was typed; the
    // importer must write the same ones.
    model.fluid_settings = _get_fluid_settings(FluidTexts{});
    EXPECT_EQ(text, write_project_text(build_project_record(model, FittingTables::builtin())));

    const LoadedProject p = read_project_text(text);
    // The name is present but empty, which is not the same as a file without a name.
    EXPECT_TRUE(p.has_name);
    EXPECT_EQ(p.project_name, "");
    EXPECT_TRUE(p.segments.empty());
    EXPECT_EQ(p.drawing_state["items"].size(), 1u);
}

TEST(CliImportDxf, LayersAndTolerance) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.nwk"));
    // Imports with the extra options and returns the number of items. The runs share one output
    // path, so each later run must replace the file that the one before it left.
    auto items = [&](QStringList extra) {
        const CliRun r =
            cli(QStringList{QStringLiteral("import-dxf"), fixture("one_of_each_r2018.dxf"), out} +
                extra);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_project_text(read_file_bytes(out.toStdString())).drawing_state["items"].size();
    };
    EXPECT_EQ(items({}), 288u);
    // One piece and sixteen, which also shows that the blank after the comma is not taken as part
    // of the layer's name.
    EXPECT_EQ(items({QStringLiteral("--layers"), QStringLiteral("LINES, ARCS")}), 1u + 16u);
    EXPECT_EQ(items({QStringLiteral("--layers"), QStringLiteral("")}),
              288u);  // an empty list filters nothing
    const size_t fine = items({QStringLiteral("--layers"), QStringLiteral("LWPOLY"),
                               QStringLiteral("--tol"), QStringLiteral("0.001")});
    EXPECT_GT(fine, 53u);  // tighter than the minimum density: more chords
}

TEST(CliImportDxf, LayerNamesMatchWithoutCaseAndMayHoldCommas) {
    QTemporaryDir dir;
    // A line from (0, y) to (1, y) on the given layer. The five calls use different y, so no two
    // lines coincide.
    auto line = [](const std::string& layer, int y) {
        return "0\nLINE\n8\n" + layer + "\n10\n0\n20\n" + std::to_string(y) + "\n11\n1\n21\n" +
               std::to_string(y) + "\n";
    };
    // UTF-8 names (AC1021 and later), so that case folding beyond ASCII shows.
    const std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n" +
        line("PIPE", 1) + line("pipe", 2) + line("A,B", 3) + line("R\xC3\x96HRE", 4) +
        line("Other", 5) + "0\nENDSEC\n0\nEOF\n";
    const QString in = write_dxf(dir, QStringLiteral("layers.dxf"), text);
    const QString out = dir.filePath(QStringLiteral("out.nwk"));
    // Returns the number of items, or the negated status of a refused run: -1 for an input error
    // and -2 for a wrong command line, so one comparison covers both outcomes.
    auto count = [&](const QStringList& extra) -> int {
        const CliRun r = cli(QStringList{QStringLiteral("import-dxf"), in, out} + extra);
        if (r.status != 0) return -r.status;
        return static_cast<int>(
            read_project_text(read_file_bytes(out.toStdString())).drawing_state["items"].size());
    };
    // Matches both PIPE and pipe; the next call adds Other and so gives 3.
    EXPECT_EQ(count({QStringLiteral("--layers"), QStringLiteral("pipe")}), 2);
    EXPECT_EQ(count({QStringLiteral("--layers"), QStringLiteral("Pipe, other")}), 3);
    EXPECT_EQ(count({QStringLiteral("--layer"), QStringLiteral("a,b")}),
              1);  // one name, comma and all
    // Repeated --layer options add up, and --layers adds to them: A,B and RÖHRE and Other. The
    // escapes spell a small ö against the capital in the file; the second one ends before the h
    // because h is no hex digit.
    EXPECT_EQ(count({QStringLiteral("--layer"), QStringLiteral("A,B"), QStringLiteral("--layer"),
                     QString::fromUtf8("r\xC3\xB6hre"), QStringLiteral("--layers"),
                     QStringLiteral("OTHER")}),
              3);
    EXPECT_EQ(count({QStringLiteral("--layers"), QStringLiteral("A")}),
              -1);  // "A,B" split by --layers is no layer here
    EXPECT_EQ(count({QStringLiteral("--layer")}), -2);
}

TEST(CliImportDxf, AmplifyingFilesAreRefusedBeforeTheyGrow) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("never.nwk"));
    // A 161-byte grid of 3000 x 3000 copies of one line, and a 307-byte polyline whose bulge
    // arcs of radius 5e11 need 641 275 chords each at the default tolerance.
    const std::pair<const char*, std::string> cases[] = {
        {"minsert_grid.dxf", "it would make 9000000 pieces, and at most 5000000 can be imported"},
        {"huge_bulges.dxf", "it would make 5771475 pieces, and at most 5000000 can be imported"},
    };
    // Both counts lie above the limit: 3000 * 3000 is 9000000, and 5771475 is nine times 641275
    // chords.
    for (const auto& [name, message] : cases) {
        const CliRun r = cli({QStringLiteral("import-dxf"), fixture(name), out});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("The drawing is too large to import: " + message), std::string::npos)
            << r.err;
        EXPECT_FALSE(QFile::exists(out));
    }
    // The refusal comes from counting, not from making the pieces first: the largest child
    // stayed small (a made grid would hold 9 million pieces, 288 MB, before its project text).
    rusage usage{};
    // RUSAGE_CHILDREN covers the children already waited for, and its ru_maxrss is that of the
    // largest one, not a sum. Children started by other tests in the same process count too, so a
    // larger one among them would also break the limit.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // Linux gives ru_maxrss in KB, so the limit is 150 MB, well below the 288 MB of a made grid.
    EXPECT_LT(usage.ru_maxrss, 150 * 1024) << "peak resident KB of a child";
}

TEST(CliImportDxf, RefusedInputsExitWithOneAndWriteNothing) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("never.nwk"));
    // The first 40 characters of the line file end with the value of group 10, its tenth line,
    // which is the line the message names. The binary header is given with its length of 22
    // because it ends in a zero byte, at which a plain C string would stop. A filter that matches
    // no layer is answered like a drawing without items.
    const std::pair<QStringList, std::string> cases[] = {
        {{write_dxf(dir, QStringLiteral("cut.dxf"), kLineFile.substr(0, 40)), out},
         "line 10: the file ends before its EOF group"},
        {{write_dxf(dir, QStringLiteral("empty.dxf"),
                    "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"),
          out},
         "Didn't find any items to import."},
        {{write_dxf(dir, QStringLiteral("bin.dxf"),
                    std::string("AutoCAD Binary DXF\r\n\x1a\0", 22)),
          out},
         "line 1: binary DXF is not supported"},
        {{write_dxf(dir, QStringLiteral("other.dxf"), kLineFile), out, QStringLiteral("--layers"),
          QStringLiteral("NONE")},
         "Didn't find any items to import."},
        {{dir.filePath(QStringLiteral("absent.dxf")), out}, "Cannot open"},
        {{fixture("square.dxf"), out, QStringLiteral("--tol"), QStringLiteral("abc")},
         "could not convert string to float"},
        {{fixture("square.dxf"), out, QStringLiteral("--tol"), QStringLiteral("-1")},
         "--tol must be a positive number"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = cli(QStringList{QStringLiteral("import-dxf")} + args);
        EXPECT_EQ(r.status, 1) << args.join(u' ').toStdString();
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // The cases share one output path that nothing may create, not even as an empty file.
        EXPECT_FALSE(QFile::exists(out));
    }
    // Without the output file, or with an unknown option, the command line itself is wrong. None
    // of the named files is made here, so status 2 instead of 1 shows that the arguments are
    // judged before a file is opened.
    for (const QStringList& args :
         {QStringList{QStringLiteral("import-dxf")},
          QStringList{QStringLiteral("import-dxf"), QStringLiteral("a.dxf")},
          QStringList{QStringLiteral("import-dxf"), QStringLiteral("a.dxf"),
                      QStringLiteral("b.nwk"), QStringLiteral("--bogus")}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("import-dxf IN.dxf OUT.nwk"), std::string::npos);
    }
}

}  // namespace
}  // namespace vantrel
