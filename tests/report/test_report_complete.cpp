// What the report states besides the segment tables, and that it never cuts or overlaps text.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "report/pdf_report.h"
#include "report/report_tables.h"
#include "tests/report/pdf_tools.h"

namespace vantrel {
namespace {

using testing::pdf_pages;
using testing::run_tool;

// The fixed clock makes the printed date predictable. Its 59 seconds show that the time is cut to
// 14:07 and not rounded up to 14:08.
ReportInput pinned_input() {
    ReportInput in;
    in.clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 59)); };
    in.logo_path = QStringLiteral(VANTREL_RESOURCES "/logo.png");
    return in;
}

// The figures agree with each other: h_f 0.25 and h_static 1.0 add up to h_total 1.25, and 2.5 +
// 9.8 gives DP_total 12.3. Tests overwrite single keys on the returned record.
Record segment(int i, int j) {
    return {{"i", i},          {"j", j},          {"z_i", 0.0},     {"z_j", 1.0},
            {"dh", 1.0},       {"L", 10.0},       {"Dmm", 50.0},    {"QLs", 2.0},
            {"v", 1.02},       {"Re", 50000},     {"f", 0.0213},    {"h_f", 0.25},
            {"h_static", 1.0}, {"h_total", 1.25}, {"DP_fric", 2.5}, {"DP_static", 9.8},
            {"DP_total", 12.3}};
}

// The file name is fixed, so a second call with the same folder replaces the first report; read a
// PDF before writing the next. The folder must outlive the use of the returned path.
QString write(const QTemporaryDir& dir, const ReportInput& in, ReportOutcome* outcome = nullptr) {
    const QString path = dir.filePath(QStringLiteral("r.pdf"));
    const ReportOutcome o = write_pdf_report(path, in);
    if (outcome) *outcome = o;
    return path;
}

// Pages count from 0, and y grows downwards from the top of the page, in points.
struct Word {
    int page;
    double x0, y0, x1, y1;
    QString text;
};

// Every word with its box, from poppler's bounding-box output.
std::vector<Word> words(const QString& pdf) {
    const testing::ToolRun r =
        run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                               QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    std::vector<Word> out;
    // Each page element raises the count before its words are read, so the first page becomes 0.
    int page = -1;
    static const QRegularExpression word_re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (const QString& line : r.out.split(u'\n')) {
        if (line.contains(QStringLiteral("<page "))) ++page;
        // Takes at most one word per line, which fits the tool's output of one word element to a
        // line.
        const QRegularExpressionMatch m = word_re.match(line);
        if (m.hasMatch())
            out.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                           m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5)});
    }
    return out;
}

// The x positions of a table's vertical grid lines, the table centred in the usable width.
template <size_t N>
std::vector<double> grid_of(const std::array<ReportColumn, N>& columns) {
    // A table as wide as the usable 515 points starts at x 40; one of 415 points starts at 40 + 50
    // = 90.
    double width = 0;
    for (const ReportColumn& c : columns)
        width += c.width_pt;
    // The result holds one entry more than there are columns: column k lies between entries k and
    // k + 1.
    std::vector<double> xs = {40 + (515 - width) / 2};
    for (const ReportColumn& c : columns)
        xs.push_back(xs.back() + c.width_pt);
    return xs;
}

// Words between the header rule and the footer rule that cross one of the grid lines.
std::vector<QString> crossing(const std::vector<Word>& ws, const std::vector<double>& grid,
                              int first_page, int last_page) {
    // Section titles and the continuation mark stand outside the cells and may lie across a grid
    // line. They are compared word by word, so "Input Data" needs two entries.
    static const QStringList titles = {QStringLiteral("Input"), QStringLiteral("Data"),
                                       QStringLiteral("Calculations"), QStringLiteral("Summary"),
                                       QStringLiteral("Drawing")};
    std::vector<QString> bad;
    for (const Word& w : ws) {
        // Drops words outside the wanted pages and those in the header or footer, which do not
        // follow the table's columns.
        if (w.page < first_page || w.page > last_page || w.y0 < 90 || w.y1 > 782) continue;
        if (w.text == QStringLiteral("(continued)") || titles.contains(w.text)) continue;
        // A word must reach more than 0.3 points past the line on both sides. For a line at 100, a
        // word from 99 to 101 is reported and one ending at 100.2 is not.
        for (double x : grid)
            if (w.x0 < x - 0.3 && w.x1 > x + 0.3) bad.push_back(w.text);
    }
    return bad;
}

TEST(ReportComplete, FluidAndPipeBlockOpensTheInputData) {
    QTemporaryDir dir;
    ReportInput in = pinned_input();
    in.segments.push_back(segment(1, 2));
    ReportFluid fluid;
    fluid.texts.fluid = "Water";
    fluid.texts.P_kPa = "250";
    fluid.texts.T_C = "35.5";
    fluid.texts.P_res_bar = "1.25";
    fluid.texts.material = "Custom…";
    fluid.texts.eps = "0.00005";
    fluid.props = PropertyTriple{994.0323, 0.00071938, 0.00005};
    fluid.phase = "liquid";
    in.fluid = fluid;
    const QStringList pages = pdf_pages(write(dir, in));
    ASSERT_FALSE(pages.isEmpty());
    const QString& first = pages[0];
    const qsizetype block = first.indexOf(QStringLiteral("Fluid and Pipe"));
    // A missing heading gives -1, which would pass as "before" the table header in the order check
    // further down.
    ASSERT_GE(block, 0);
    EXPECT_LT(first.indexOf(QStringLiteral("Input Data")), block);
    EXPECT_LT(block, first.indexOf(QStringLiteral("z_i (m)")));
    // The computed values are expected in their printed form: 994.0323 as 994.032, 0.00071938 as
    // 0.0007194 and 0.00005 as 5e-05.
    for (const char* text :
         {"Water", "250", "35.5", "liquid", "994.032", "0.0007194", "Custom…", "5e-05", "1.25",
          "Equivalent length by NPS", "ρ (kg/m³)", "μ (Pa·s)", "ε (mm)", "Temperature (°C)"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(text))) << text;

    // Without computed values the block says so instead of leaving them out.
    fluid.props.reset();
    fluid.phase.clear();
    // Assigned again because the input holds its own copy of the fluid data.
    in.fluid = fluid;
    // Four fields lose their value: the three properties and the phase.
    EXPECT_EQ(pdf_pages(write(dir, in))[0].count(QStringLiteral("not computed")), 4);
}

// 1 499 codes make a Fittings cell several pages tall: it continues under repeated headers,
// marked, and every code is there in order.
TEST(ReportComplete, RowTallerThanAPageContinuesWhole) {
    QTemporaryDir dir;
    ReportInput in = pinned_input();
    QStringList codes;
    // The codes are numbered, so a piece that is lost, repeated or out of order changes the text
    // compared below.
    for (int k = 1; k <= 1499; ++k)
        codes << QStringLiteral("e90x%1").arg(k);
    Record tall = segment(1, 2);
    tall["fit_short_raw"] = codes.join(QStringLiteral(", ")).toStdString();
    in.segments.push_back(segment(7, 8));
    in.segments.push_back(tall);
    in.segments.push_back(segment(3, 4));
    ReportOutcome outcome;
    const QString pdf = write(dir, in, &outcome);
    // The joined codes run to 13881 characters. That must stay within the cell limit, or the text
    // would be cut and a note added.
    EXPECT_TRUE(outcome.notes.empty());

    const std::vector<double> grid = grid_of(INPUT_COLUMNS);
    const QStringList pages = pdf_pages(pdf);
    // Index of the first page with the calculation table's header. The pages before it hold the
    // input table, and more than two of them prove that the tall row was split.
    const int calc =
        int(std::find_if(pages.begin(), pages.end(),
                         [](const QString& p) { return p.contains(QStringLiteral("v (m/s)")); }) -
            pages.begin());
    ASSERT_GT(calc, 2);
    QString column;
    for (int p = 0; p < calc; ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Fittings"))) << "page " << p + 1;
        if (p > 0) {
            EXPECT_TRUE(pages[p].contains(QStringLiteral("(continued)"))) << "page " << p + 1;
        }
        // Crops the page to the Fittings column, so that text from neighbouring cells cannot mix
        // in. The tool counts pages from 1, and at its default resolution one pixel is one point.
        // The crop starts 1 point inside the left grid line and is 2 points narrower than the
        // column.
        const testing::ToolRun r =
            run_tool(QStringLiteral("pdftotext"),
                     {QStringLiteral("-f"), QString::number(p + 1), QStringLiteral("-l"),
                      QString::number(p + 1), QStringLiteral("-x"),
                      QString::number(int(grid[8]) + 1), QStringLiteral("-y"), QStringLiteral("95"),
                      QStringLiteral("-W"), QString::number(int(grid[9] - grid[8]) - 2),
                      QStringLiteral("-H"), QStringLiteral("680"), QStringLiteral("-enc"),
                      QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        column += r.out;
    }
    // Repeated headers, line breaks and dashes are not part of the codes. Commas stay, so a
    // separator lost at a page break would show.
    column.remove(QStringLiteral("Fittings")).remove(QRegularExpression(QStringLiteral(R"(\s|—)")));
    QString expected = codes.join(QStringLiteral(", "));
    expected.remove(u' ');
    EXPECT_EQ(column, expected);
    // The rows around it are whole too, and nothing crosses a column line.
    EXPECT_TRUE(pages.join(QStringLiteral("")).contains(QStringLiteral("7")));
    EXPECT_TRUE(pages[calc - 1].contains(QStringLiteral("3")));
    EXPECT_EQ(crossing(words(pdf), grid, 0, calc - 1), std::vector<QString>{});
}

TEST(ReportComplete, TextBeyondTheLimitEndsWithACountAndANote) {
    QTemporaryDir dir;
    ReportInput in = pinned_input();
    Record seg = segment(1, 2);
    // Exactly 1234 characters over the limit, the number that the note and the cell must both
    // state.
    seg["fit_short_raw"] = std::string(size_t(REPORT_CELL_TEXT_LIMIT) + 1234, 'x');
    in.segments.push_back(seg);
    ReportOutcome outcome;
    const QString all = pdf_pages(write(dir, in, &outcome)).join(QStringLiteral(""));
    ASSERT_EQ(outcome.notes.size(), 1u);
    EXPECT_NE(outcome.notes[0].find("1234 more characters"), std::string::npos);
    // The cell's text is wrapped, so the closing count may be broken across lines; without white
    // space it can be found as one piece.
    QString flat = all;
    flat.remove(QRegularExpression(QStringLiteral(R"(\s)")));
    EXPECT_TRUE(flat.contains(QStringLiteral("...(1234morecharacters)")));
    // Counts over the whole report, so it holds only while no other text in this report contains
    // an x.
    EXPECT_EQ(flat.count(u'x'), REPORT_CELL_TEXT_LIMIT);
}

TEST(ReportComplete, LargeNumbersStayInsideTheirCells) {
    QTemporaryDir dir;
    ReportInput in = pinned_input();
    // The values are far too wide for their columns at normal size, some as plain digits and some
    // only bearable with an exponent.
    Record big = segment(123456789, 2);
    big["L"] = 123456789.123;
    big["Dmm"] = 98765432.1;
    big["DP_fric"] = 1.234e15;
    big["DP_total"] = -9.87e200;
    big["Re"] = 1e300;
    in.segments.push_back(big);
    const QString pdf = write(dir, in);
    const QStringList pages = pdf_pages(pdf);
    const std::vector<Word> ws = words(pdf);
    // Relies on this short report having the input table on its first page and the calculations on
    // its second.
    EXPECT_EQ(crossing(ws, grid_of(INPUT_COLUMNS), 0, 0), std::vector<QString>{});
    EXPECT_EQ(crossing(ws, grid_of(CALCULATION_COLUMNS), 1, 1), std::vector<QString>{});
    const QString all = pages.join(QStringLiteral(""));
    // Smaller where that is enough, the exponent form where it is not.
    EXPECT_TRUE(all.contains(QStringLiteral("123456789.123"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("1.234e+15"))) << all.toStdString();
    // Two or three decimals are both accepted, as the number may be shortened further to fit its
    // cell.
    EXPECT_TRUE(all.contains(QStringLiteral("-9.870e+200")) ||
                all.contains(QStringLiteral("-9.87e+200")))
        << all.toStdString();
}

TEST(ReportComplete, LongNameWrapsBesideTheLogoAndFillsTheTitle) {
    QTemporaryDir dir;
    ReportInput in = pinned_input();
    QStringList name_words;
    // Stops at 39 words, Riser0 to Riser38, which make 301 characters. The cut to 300 takes one
    // digit, so the name ends in "Riser3".
    while (name_words.join(QStringLiteral(" ")).size() < 300)
        name_words << QStringLiteral("Riser%1").arg(name_words.size());
    const QString name = name_words.join(QStringLiteral(" ")).left(300);
    in.project_name = name.toStdString();
    const QString pdf = write(dir, in);
    const testing::ToolRun info = run_tool(QStringLiteral("pdfinfo"), {pdf});
    // The name is escaped to match literally, and the line end after it proves that the title
    // property holds nothing more and nothing less.
    EXPECT_TRUE(info.out.contains(QRegularExpression(
        QStringLiteral("Title: +") + QRegularExpression::escape(name) + QStringLiteral("\n"))))
        << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Creator: +Vantrel"))));
    int header_words = 0;
    for (const Word& w : words(pdf)) {
        // Keeps only the name's words in the header of the first page.
        if (w.page != 0 || w.y1 > 84 || !w.text.startsWith(QStringLiteral("Riser"))) continue;
        ++header_words;
        EXPECT_GE(w.x0, 120) << w.text.toStdString();  // clear of the logo's box
        // The right limit mirrors the left one on a page 595 points wide, leaving 355 points for
        // the name.
        EXPECT_LE(w.x1, 595 - 120) << w.text.toStdString();
    }
    EXPECT_GT(header_words, 15);
    const QString first = pdf_pages(pdf)[0];
    // The header shortens what does not fit with an ellipsis, while the title property above keeps
    // all 300 characters.
    EXPECT_TRUE(first.contains(QStringLiteral("…")));
    EXPECT_TRUE(first.contains(QStringLiteral("Date: 2024-03-05 14:07")));
}

TEST(ReportComplete, FooterSitsOnTheStoredPageSize) {
    QTemporaryDir dir;
    const QString pdf = write(dir, pinned_input());
    for (const Word& w : words(pdf))
        if (w.text == QStringLiteral("Generated")) {
            // With y counted from the top, the baseline lies at 842 - 27 = 815, and the word's box
            // reaches about 2 points below it.
            EXPECT_NEAR(w.y1, 842 - 27 + 2, 1.5);  // baseline 27 up
        }
    const testing::ToolRun info = run_tool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(
        info.out.contains(QRegularExpression(QStringLiteral(R"(Page size: +595 x 842 pts)"))));
}

// A tee: 1 -> 2, then 2 -> 3 and 2 -> 4; the branch to 4 needs more.
ReportInput tee_input() {
    ReportInput in = pinned_input();
    auto seg = [](int i, int j, double dp) {
        Record s = segment(i, j);
        s["DP_total"] = dp;
        return s;
    };
    // Node 4 costs 1000 + 2500 = 3500 Pa and node 3 costs 1000 + 500 = 1500 Pa. With 1.5 bar left
    // at the end, the source needs 153500 Pa, and node 3 is left with 2000 Pa to spare.
    in.segments = Record::array({seg(1, 2, 1000.0), seg(2, 3, 500.0), seg(2, 4, 2500.0)});
    // Must state the same pressure as the 1.5 given to the route input below, or the report's
    // sections would disagree.
    in.residual_pressure_text = "1.5";
    in.drawing_state = Record{{"items", Record::array()}};
    RouteInput route_in = route_input_from_records(in.segments, 1.5, Record());
    RouteAnalysis route = analyse_route(route_in);
    // The curve is filled in by hand; its point at 1.0 repeats the 153500 Pa that the route needs.
    route.system_curve = {{0.0, 150000.0}, {0.5, 151000.0}, {1.0, 153500.0}, {1.5, 157000.0}};
    in.route = route;
    CheckWarning w;
    // Counts from 0, so the third segment is 2 here and is printed as "3 (2 -> 4)".
    w.segment = 2;
    w.i = 2;
    w.j = 4;
    w.code = "velocity_high";
    w.message = "v = 3.2 m/s is above 3.0 m/s for a liquid: erosion, noise and water hammer";
    in.checks = std::vector<CheckWarning>{w};
    return in;
}

TEST(ReportComplete, ChecksAndRouteAnalysisFollowTheSummary) {
    QTemporaryDir dir;
    const QString pdf = write(dir, tee_input());
    const QStringList pages = pdf_pages(pdf);
    // Compares whole lines, so a title word inside running text does not count. Gives the first
    // such page, or -1 when there is none.
    auto page_titled = [&](const QString& title) {
        for (int p = 0; p < pages.size(); ++p)
            if (pages[p].split(u'\n').contains(title)) return p;
        return -1;
    };
    const int summary = page_titled(QStringLiteral("Summary")),
              checks = page_titled(QStringLiteral("Checks")),
              route = page_titled(QStringLiteral("Route Analysis")),
              drawing = page_titled(QStringLiteral("Drawing"));
    // Each index must exceed the one before, and the lowest possible is -1. The chain therefore
    // also proves that every section after the input data exists.
    EXPECT_LT(page_titled(QStringLiteral("Input Data")),
              page_titled(QStringLiteral("Calculations")));
    EXPECT_LT(page_titled(QStringLiteral("Calculations")), summary);
    EXPECT_LT(summary, checks);
    EXPECT_LT(checks, route);
    EXPECT_LT(route, drawing);
    EXPECT_TRUE(pages[checks].contains(QStringLiteral("velocity_high")));
    EXPECT_TRUE(pages[checks].contains(QStringLiteral("3 (2 -> 4)")));
    const QString r = pages[route];
    EXPECT_TRUE(
        r.contains(QStringLiteral("critical path 1 → 2 → 4 (to node 4): 1.535 bar (153.50 kPa)")))
        << r.toStdString();
    EXPECT_TRUE(r.contains(QStringLiteral("Excess (bar)")));
    EXPECT_TRUE(r.contains(QStringLiteral("0.020")));  // node 3 gets 2000 Pa more than it needs
    // Both plots are drawn as vector graphics: their texts are in the page, no image.
    const QString all = pages.mid(route).join(QStringLiteral(""));
    EXPECT_TRUE(all.contains(QStringLiteral("Pressure profile"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("System curve")));
    EXPECT_TRUE(all.contains(QStringLiteral("Required source pressure")));

    // Without a tree the section says why, and the checks say there is nothing to flag.
    ReportInput looped = tee_input();
    // Only the reason is set, with no path or curve, which is how an analysis that could not be
    // made reaches the report.
    RouteAnalysis not_tree;
    not_tree.problem = "node 5 has two incoming segments: looped routes are not analysed";
    looped.route = not_tree;
    // An empty list still gives the section its "No warnings." line.
    looped.checks = std::vector<CheckWarning>{};
    const QString text = pdf_pages(write(dir, looped)).join(QStringLiteral(""));
    EXPECT_TRUE(text.contains(
        QStringLiteral("The route is not analysed: node 5 has two incoming segments")));
    EXPECT_TRUE(text.contains(QStringLiteral("No warnings.")));
    EXPECT_FALSE(text.contains(QStringLiteral("Pressure profile")));
}

}  // namespace
}  // namespace vantrel
