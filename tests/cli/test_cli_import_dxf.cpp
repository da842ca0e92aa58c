#include <gtest/gtest.h>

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
    return QStringLiteral(VANTREL_TEST_DATA "/dxf/") + name;
}

QString write_dxf(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    save_file_atomic(path.toStdString(), text);
    return path;
}

const std::string kLineFile =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nPIPES\n10\n0\n20\n0\n11\n100\n21\n50\n"
    "0\nENDSEC\n0\nEOF\n";

TEST(CliImportDxf, WritesANewProjectHoldingTheDrawing) {
    QTemporaryDir dir;
    const QString out = dir.filePath("imported.nwk");
    const CliRun r = cli({"import-dxf", write_dxf(dir, "line.dxf", kLineFile), out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "imported 1 item.\n");

    const std::string text = read_file_bytes(out.toStdString());
    const Record item = Record::parse(R"({"type": "line", "coords": [20.0, 580.0, 1140.0, 20.0],
        "fill": "#111", "width": 2, "capstyle": "round", "tags": ["imported", "edge"]})");
    // Byte for byte what the project writer makes of a new project with this drawing.
    ProjectModel model;
    model.drawing_state = Record{{"items", Record::array({item})}};
    model.fluid_settings = _get_fluid_settings(FluidTexts{});
    EXPECT_EQ(text, write_project_text(build_project_record(model, FittingTables::builtin())));

    const LoadedProject p = read_project_text(text);
    EXPECT_TRUE(p.has_name);
    EXPECT_EQ(p.project_name, "");
    EXPECT_TRUE(p.segments.empty());
    EXPECT_EQ(p.drawing_state["items"].size(), 1u);
}

TEST(CliImportDxf, LayersAndTolerance) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.nwk");
    auto items = [&](QStringList extra) {
        const CliRun r =
            cli(QStringList{"import-dxf", fixture("one_of_each_r2018.dxf"), out} + extra);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_project_text(read_file_bytes(out.toStdString())).drawing_state["items"].size();
    };
    EXPECT_EQ(items({}), 518u);
    EXPECT_EQ(items({"--layers", "LINES, ARCS"}), 1u + 71u);
    EXPECT_EQ(items({"--layers", ""}), 518u);  // an empty list filters nothing
    const size_t fine = items({"--layers", "LWPOLY", "--tol", "0.001"});
    EXPECT_GT(fine, 53u);  // tighter than the minimum density: more chords
}

TEST(CliImportDxf, RefusedInputsExitWithOneAndWriteNothing) {
    QTemporaryDir dir;
    const QString out = dir.filePath("never.nwk");
    const std::pair<QStringList, std::string> cases[] = {
        {{write_dxf(dir, "cut.dxf", kLineFile.substr(0, 40)), out},
         "line 10: the file ends before its EOF group"},
        {{write_dxf(dir, "empty.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"), out},
         "Didn't find any items to import."},
        {{write_dxf(dir, "bin.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22)), out},
         "line 1: binary DXF is not supported"},
        {{write_dxf(dir, "other.dxf", kLineFile), out, "--layers", "NONE"},
         "Didn't find any items to import."},
        {{dir.filePath("absent.dxf"), out}, "Cannot open"},
        {{fixture("square.dxf"), out, "--tol", "abc"}, "could not convert string to float"},
        {{fixture("square.dxf"), out, "--tol", "-1"}, "--tol must be a positive number"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = cli(QStringList{"import-dxf"} + args);
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(out));
    }
    for (const QStringList& args : {QStringList{"import-dxf"}, QStringList{"import-dxf", "a.dxf"},
                                    QStringList{"import-dxf", "a.dxf", "b.nwk", "--bogus"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("import-dxf IN.dxf OUT.nwk"), std::string::npos);
    }
}

}  // namespace
}  // namespace vantrel
