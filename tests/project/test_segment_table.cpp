/*
 * Checks the texts of the segment table: the cells of a row and the line of totals below. Rows can
 * be made straight from records or by way of segment_row_values, and the tests hold the two ways
 * to the same cells and the same sums. Missing fields and an empty list are covered as well.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "project/segment_table.h"

namespace vantrel {
namespace {

// Fixes the decimals of each column (12.3456 m shows as 12.346, a flow of 1.234 as 1.23) and the
// trimming of the fittings text, which loses its outer spaces but keeps those around the comma.
TEST(SegmentTable, CellTexts) {
    const Record seg = {{"i", 1},
                        {"j", 2},
                        {"z_i", 0.0},
                        {"z_j", 3.25},
                        {"dh", 3.25},
                        {"L", 12.3456},
                        {"Dmm", 52.0},
                        {"QLs", 1.234},
                        {"v", 0.58},
                        {"h_f", 0.1},
                        {"h_static", 3.25},
                        {"h_total", 3.35},
                        {"DP_fric", 10.04},
                        {"DP_static", -31.55},
                        {"DP_total", -21.5},
                        {"manual_fittings", Record::array()},
                        {"fit_short_raw", " e90x2 , gv "}};
    const std::vector<std::string> expected = {
        "1",     "2",     "0.000", "3.250", "3.250", "12.346", "52.0",  "1.23",
        "0.580", "0.100", "3.250", "3.350", "10.0",  "-31.6",  "-21.5", "e90x2 , gv"};
    EXPECT_EQ(segment_row_cells(seg), expected);

    // Without the raw text the last cell is built from manual_fittings. This entry adds no name to
    // it, only its count of 3, hence "x3".
    Record rebuilt = seg;
    rebuilt.erase("fit_short_raw");
    rebuilt["manual_fittings"] =
        Record::array({{{"type", "Coupling"}, {"value", 0.1}, {"count", 3}}});
    EXPECT_EQ(segment_row_cells(rebuilt).back(), "x3");
    // A missing number is refused with an Error, not shown as a blank cell.
    rebuilt.erase("v");
    EXPECT_THROW(segment_row_cells(rebuilt), Error);
    EXPECT_EQ(SEGMENT_COLUMNS[4].heading, std::string("Δh(m)"));
}

// The table's totals come from the values its rows read: they must be the sums segment_totals
// makes of the same records, field for field.
TEST(SegmentTable, RowTotalsAreTheRecordsTotals) {
    Record segments = Record::array();
    for (int k = 0; k < 3; ++k) {
        Record seg = {{"i", k}, {"j", k + 1}, {"fit_short_raw", ""}};
        // Values follow the row and the key's length, so h_f in the second row is 0.1 * 2 * 3 =
        // 0.6. The two assignments after the loop must stay there, or it could overwrite them.
        for (const NumberColumn& column : SEGMENT_NUMBER_COLUMNS)
            seg[column.key] = 0.1 * (k + 1) * static_cast<double>(std::string(column.key).size());
        seg["DP_static"] = -1234.5 * k;
        seg["h_static"] = true;  // read as 1, as the totals always read it
        segments.push_back(seg);
    }
    std::vector<SegmentRowValues> rows;
    for (const Record& seg : segments)
        rows.push_back(segment_row_values(seg));
    EXPECT_EQ(totals_row_texts(segment_row_totals(rows, 2.5)),
              totals_row_texts(segment_totals(segments, 2.5)));
    // The texts above are rounded, so the sums are compared again as exact doubles.
    const SegmentTotals a = segment_row_totals(rows, 2.5), b = segment_totals(segments, 2.5);
    for (const auto& [x, y] : {std::pair{a.h_f, b.h_f},
                               {a.h_static, b.h_static},
                               {a.h_total, b.h_total},
                               {a.DP_fric, b.DP_fric},
                               {a.DP_static, b.DP_static},
                               {a.DP_total, b.DP_total},
                               {a.grand_total_Pa, b.grand_total_Pa}})
        EXPECT_EQ(x, y);
    EXPECT_EQ(segment_row_cells(rows[1]), segment_row_cells(segments[1]));
}

TEST(SegmentTable, TotalsRow) {
    // With no segments the sums are zero and the grand total is the second argument alone: 1.5
    // bar, or 150 kPa.
    const auto none = totals_row_texts(segment_totals(Record::array(), 1.5));
    const std::array<std::string, 7> expected = {"ΣΔP_fric: 0.0 Pa (0.000 kPa)",
                                                 "ΣΔP_static: 0.0 Pa (0.000 kPa)",
                                                 "ΣΔP_total: 0.0 Pa (0.000 kPa)",
                                                 "Grand Total P: 1.500 bar (150.00 kPa)",
                                                 "Σh_f: 0.000 m",
                                                 "Σh_static: 0.000 m",
                                                 "Σh_total: 0.000 m"};
    EXPECT_EQ(none, expected);
}

}  // namespace
}  // namespace vantrel
