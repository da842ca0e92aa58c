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

const QString kExample = QStringLiteral(VANTREL_TEST_DATA "/worked_example.nwk");

TEST(ReportCli, ReportFromAProjectFileAsStored) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    const testing::ToolRun r = run_tool(VANTREL_CLI, {"report", kExample, pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList pages = pdf_pages(pdf);
    ASSERT_FALSE(pages.isEmpty());
    const QString all = pages.join(u'\f');
    EXPECT_TRUE(pages[0].contains("Project : Pump house"));
    EXPECT_TRUE(pages[0].contains("e90x2"));
    EXPECT_TRUE(all.contains("1.50 bar (150.00 kPa)"));  // the file's residual pressure
    // Nothing recomputed: the stored segment has no results, so they read 0.
    EXPECT_TRUE(all.contains("0.0000"));
    EXPECT_TRUE(all.contains("1.500 bar (150.00 kPa)"));
}

TEST(ReportCli, RenderAtTheRequestedSize) {
    QTemporaryDir dir;
    const QString png = dir.filePath("out.png");
    ASSERT_EQ(run_tool(VANTREL_CLI, {"render", kExample, png, "--size", "300x200"}).status, 0);
    EXPECT_EQ(QImage(png).size(), QSize(300, 200));
    ASSERT_EQ(run_tool(VANTREL_CLI, {"render", kExample, png}).status, 0);
    EXPECT_EQ(QImage(png).size(), QSize(1100, 700));
}

TEST(ReportCli, RefusalsExitWithAMessage) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int status;
    };
    const Case cases[] = {
        {{"report", kExample}, 2},
        {{"render", kExample, dir.filePath("a.png"), "--size", "300"}, 2},
        {{"render", kExample, dir.filePath("a.png"), "--size", "0x10"}, 2},
        {{"report", dir.filePath("none.nwk"), dir.filePath("a.pdf")}, 1},
        {{"report", kExample, dir.filePath("no/folder/a.pdf")}, 1},
        {{"render", kExample, dir.filePath("no/folder/a.png")}, 1},
    };
    for (const Case& c : cases) {
        const testing::ToolRun r = run_tool(VANTREL_CLI, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("vantrel-cli: ")) << r.err.toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace
}  // namespace vantrel
