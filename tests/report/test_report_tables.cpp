/*
 * Checks the texts that go into the report's tables by feeding small records to the row builders
 * and comparing complete lists of strings, so column order, decimals and placeholders are all
 * pinned. The first tests cover one input row and one calculation row, the next the summary over a
 * list of segments. The last goes through segment_table_texts, which takes the fitting tables and
 * the whole segment list and must turn bad data into an Error that names the segment.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "report/report_tables.h"

namespace vantrel {
namespace {

using Cells = std::vector<std::string>;

// Passes one record at a time to input_row_cells and compares the nine cells in order. The fitting
// tables matter for the last cell, where stored descriptions have to be turned back into codes.
TEST(ReportTables, InputCellsFromTheRecordAsHeld) {
    const FittingTables tables = FittingTables::builtin();
    struct Case {
        Record seg;
        Cells cells;
    };
    // Without a usable dh the cell is the end elevation minus the start one: 4.5 - 1.0 gives
    // 3.500, and 1 - 2 gives -1.000. The third case also shows that z_i wins over zi (2, not 9)
    // and that a null dh counts as absent. In the last case a count of 1 adds no suffix, and an
    // unknown description leaves only its count, "x2".
    const Case cases[] = {
        // A computed record: its own dh is shown, not recomputed from the elevations.
        {{{"i", 1},
          {"j", 2},
          {"z_i", 0.5},
          {"z_j", 3.0},
          {"dh", 7.0},
          {"L", 12.3456},
          {"Dmm", 52.51},
          {"QLs", 1.257},
          {"fit_short_raw", "  e90x2, gv "}},
         {"1", "2", "0.500", "3.000", "7.000", "12.346", "52.5", "1.26", "e90x2, gv"}},
        // Older files: zi/zj, no dh, absent values as 0.0 and no fittings.
        {{{"i", 3}, {"j", 4}, {"zi", 1.0}, {"zj", 4.5}},
         {"3", "4", "1.000", "4.500", "3.500", "0.000", "0.0", "0.00", "—"}},
        {{{"z_i", 2}, {"zi", 9}, {"z_j", 1}, {"dh", nullptr}},
         {"", "", "2.000", "1.000", "-1.000", "0.000", "0.0", "0.00", "—"}},
        // Ids as stored; numeric texts read as numbers.
        {{{"i", "A"}, {"j", 5.0}, {"L", "12.5"}},
         {"A", "5.0", "0.000", "0.000", "0.000", "12.500", "0.0", "0.00", "—"}},
        // Codes recovered from the fitting records through the codebook's descriptions.
        {{{"i", 1},
          {"j", 2},
          {"manual_fittings",
           {{{"type", "Gate valve (fully open)"}, {"count", 3}},
            {{"type", "Elbow 90° (standard)"}, {"count", 1}},
            {{"type", "Unknown thing"}, {"count", 2}}}}},
         {"1", "2", "0.000", "0.000", "0.000", "0.000", "0.0", "0.00", "gvx3, e90, x2"}},
    };
    // The record is dumped on failure because the cells alone don't tell which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(input_row_cells(tables, c.seg), c.cells) << c.seg.dump();
}

TEST(ReportTables, CalculationCellsPreferCapitalV) {
    // Values are rounded per column, for example 50827.7 to 50828 and 0.0212349 to 0.0212.
    // DP_total is shown as stored: the two parts here add up to -20780.44, yet the cell reads
    // 37941.5.
    const Record full = {{"i", 1},
                         {"j", 2},
                         {"v", 1.23456},
                         {"Re", 50827.7},
                         {"f", 0.0212349},
                         {"h_f", 0.87654},
                         {"h_static", 3},
                         {"h_total", 3.876},
                         {"DP_fric", 8580.56},
                         {"DP_static", -29361.0},
                         {"DP_total", 37941.46}};
    EXPECT_EQ(calculation_row_cells(full),
              (Cells{"1", "2", "1.235", "50828", "0.0212", "0.877", "3.000", "3.876", "8580.6",
                     "-29361.0", "37941.5"}));
    // With both spellings present the capital one fills cell 2; the record above has only the
    // small one, which then serves as the fallback.
    EXPECT_EQ(calculation_row_cells({{"V", 2.0}, {"v", 1.0}})[2], "2.000");
    // A record with no fields gives empty id cells and zeros, each with its own column's number of
    // decimals.
    EXPECT_EQ(
        calculation_row_cells(Record::object()),
        (Cells{"", "", "0.000", "0", "0.0000", "0.000", "0.000", "0.000", "0.0", "0.0", "0.0"}));
}

TEST(ReportTables, SummaryRowsWithTheirExactTexts) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // With no segments the sums are zero and the grand total is the residual alone: 1.5 bar at 100
    // kPa per bar is 150.00 kPa.
    EXPECT_EQ(summary_rows(Record::array(), "1.5"),
              (Rows{{"Summary Parameter", "Value"},
                    {"ΣΔP_fric (Pa)", "0.0  (0.000 kPa)"},
                    {"ΣΔP_static (Pa)", "0.0  (0.000 kPa)"},
                    {"ΣΔP_total (Losses) (Pa)", "0.0  (0.000 kPa)"},
                    {"Residual Pressure", "1.50 bar (150.00 kPa)"},
                    {"Grand Total Required Pressure", "1.500 bar (150.00 kPa)"},
                    {"Σh_f (m)", "0.000"},
                    {"Σh_static (m)", "0.000"},
                    {"Σh_total (m)", "0.000"}}));
    // Each segment lacks some of the summed fields; a missing one adds nothing to its sum.
    const Record segs = Record::array(
        {{{"DP_fric", 1000.0}, {"DP_static", 500.0}, {"DP_total", 1500.0}, {"h_f", 0.1}},
         {{"DP_total", 2500.5}, {"h_static", 2.0}, {"h_total", 2.25}}});
    const Rows rows = summary_rows(segs, "2");
    // 1500.0 + 2500.5 Pa; row 0 is the heading, so row 3 is the total loss.
    EXPECT_EQ(rows[3].second, "4000.5  (4.000 kPa)");
    // 4000.5 Pa is 0.040005 bar, which on top of the 2 bar residual prints as 2.040.
    EXPECT_EQ(rows[5].second, "2.040 bar (204.00 kPa)");
    // Only the second segment stores h_total. The first one's h_f of 0.1 is not used in its place.
    EXPECT_EQ(rows[8].second, "2.250");
    // A residual text that can't be read as a number, a decimal comma included, counts as zero
    // instead of raising an error.
    for (const char* unreadable : {"", "abc", "1,5"})
        EXPECT_EQ(summary_rows(segs, unreadable)[4].second, "0.00 bar (0.00 kPa)") << unreadable;
}

TEST(ReportTables, AFieldThatIsNoNumberNamesItsSegment) {
    const FittingTables tables = FittingTables::builtin();
    // The bad value sits in the second segment, so the expected message proves that segments are
    // numbered from one and that the ids come from the failing record.
    const Record segs = Record::array(
        {{{"i", 1}, {"j", 2}, {"L", 10.0}}, {{"i", 2}, {"j", 3}, {"DP_total", "lots"}}});
    // EXPECT_THROW would not show the message, so the error is caught by hand.
    try {
        segment_table_texts(tables, segs);
        // Without this the test would pass silently if nothing was thrown.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("segment 2 (2 -> 3)"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("DP_total"), std::string::npos) << e.what();
    }
    // Three wrong shapes: a segment that is no object, an object where the list belongs, and a
    // null elevation. Unlike a null dh, a null z_i is an error.
    EXPECT_THROW(segment_table_texts(tables, Record::array({42})), Error);
    EXPECT_THROW(segment_table_texts(tables, Record::object({{"i", 1}})), Error);
    EXPECT_THROW(segment_table_texts(tables, Record::array({{{"z_i", nullptr}}})), Error);
}

}  // namespace
}  // namespace vantrel
