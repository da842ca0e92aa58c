/*
 * Runs the command line program as a separate process and judges it from outside, by exit status,
 * error text and the files it leaves. Reports are read back as text and pictures by their size.
 * Each test writes into its own temporary folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/report/pdf_tools.h"

namespace vantrel {
namespace {

using testing::pdf_pages;
using testing::run_tool;

// The macro must expand to a string literal, since it is joined with the file name at compile
// time.
const QString kExample = QStringLiteral(VANTREL_TEST_DATA "/worked_example.nwk");

TEST(ReportCli, ReportFromAProjectFileAsStored) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const testing::ToolRun r =
        run_tool(QString::fromUtf8(VANTREL_CLI), {QStringLiteral("report"), kExample, pdf});
    // Stops here on failure, with the program's own message, before a PDF that may not exist is
    // read.
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList pages = pdf_pages(pdf);
    ASSERT_FALSE(pages.isEmpty());
    const QString all = pages.join(u'\f');
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Project : Pump house")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("e90x2")));
    EXPECT_TRUE(
        all.contains(QStringLiteral("1.50 bar (150.00 kPa)")));  // the file's residual pressure
    // Nothing recomputed: the stored segment has no results, so they read 0.
    EXPECT_TRUE(all.contains(QStringLiteral("0.0000")));
    // Neither spelling contains the other, so the report must state the pressure twice, with two
    // decimals and with three.
    EXPECT_TRUE(all.contains(QStringLiteral("1.500 bar (150.00 kPa)")));
}

TEST(ReportCli, RenderAtTheRequestedSize) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("out.png"));
    ASSERT_EQ(run_tool(QString::fromUtf8(VANTREL_CLI),
                       {QStringLiteral("render"), kExample, png, QStringLiteral("--size"),
                        QStringLiteral("300x200")})
                  .status,
              0);
    EXPECT_EQ(QImage(png).size(), QSize(300, 200));
    // Writes over the first picture: a file left from the 300x200 run would fail the size check
    // below.
    ASSERT_EQ(
        run_tool(QString::fromUtf8(VANTREL_CLI), {QStringLiteral("render"), kExample, png}).status,
        0);
    EXPECT_EQ(QImage(png).size(), QSize(1100, 700));
}

TEST(ReportCli, RefusalsExitWithAMessage) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int status;
    };
    // Malformed or missing arguments exit with 2, files that cannot be read or written with 1.
    const Case cases[] = {
        {{QStringLiteral("report"), kExample}, 2},
        {{QStringLiteral("render"), kExample, dir.filePath(QStringLiteral("a.png")),
          QStringLiteral("--size"), QStringLiteral("300")},
         2},
        {{QStringLiteral("render"), kExample, dir.filePath(QStringLiteral("a.png")),
          QStringLiteral("--size"), QStringLiteral("0x10")},
         2},
        {{QStringLiteral("report"), dir.filePath(QStringLiteral("none.nwk")),
          dir.filePath(QStringLiteral("a.pdf"))},
         1},
        {{QStringLiteral("report"), kExample, dir.filePath(QStringLiteral("no/folder/a.pdf"))}, 1},
        {{QStringLiteral("render"), kExample, dir.filePath(QStringLiteral("no/folder/a.png"))}, 1},
    };
    for (const Case& c : cases) {
        const testing::ToolRun r = run_tool(QString::fromUtf8(VANTREL_CLI), c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("vantrel-cli: "))) << r.err.toStdString();
    }
    // Checked after all cases: no refusal may leave an output file or create the missing folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
}  // namespace vantrel
