/*
 * Checks the path that typed fitting codes take to become a length. The text is parsed into code
 * and count records, these are expanded for a nominal size into records with a method and a value,
 * and those are summed to an equivalent length in metres. The way back is tested too, from stored
 * records to short text, along with the diameter and size look-ups that pick the table row. Each
 * test builds its own tables, so a merge in one does not reach another.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "hydraulics/crane.h"
#include "hydraulics/fittings.h"

namespace vantrel {
namespace {

// Flattens the parsed list to one string, so a single comparison covers codes, counts and their
// order. Each entry ends in a blank, and an empty list gives an empty string.
std::string parsed(const FittingTables& t, const std::string& text) {
    std::string out;
    for (const auto& e : _parse_short_codes(t, text))
        out += e["code"].get<std::string>() + ":" + std::to_string(e["count"].get<int>()) + " ";
    return out;
}

TEST(ParseShortCodes, AcceptedPiecesAndLists) {
    const auto t = FittingTables::builtin();
    // The known code is taken off first and what remains is the count, so "e902" is e90 twice and
    // "e900" is e90 with count 0. Empty pieces between commas are dropped, and a repeated code
    // stays as two entries instead of being added up. The digit in "e90x٣" is an Arabic-Indic
    // three.
    const std::pair<const char*, const char*> cases[] = {
        {"e90", "e90:1 "},     {"E90", "e90:1 "},          {"e90x2", "e90:2 "},
        {"e90 X 2", "e90:2 "}, {"e90*2", "e90:2 "},        {"e90×2", "e90:2 "},
        {"e90 2", "e90:2 "},   {"e902", "e90:2 "},         {"tb2", "tb:2 "},
        {"E90 X 3", "e90:3 "}, {"e900", "e90:0 "},         {"bfv", "bfv:1 "},
        {"  gv  ", "gv:1 "},   {"e90,,gv", "e90:1 gv:1 "}, {"e90, gv,", "e90:1 gv:1 "},
        {"cv x 007", "cv:7 "}, {"e90x٣", "e90:3 "},        {"", ""},
        {"   ", ""},           {"gv, gv", "gv:1 gv:1 "},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parsed(t, text), expected) << text;
}

TEST(ParseShortCodes, RefusedPiecesNameThePieceAsTyped) {
    const auto t = FittingTables::builtin();
    // The message quotes the piece with its outer blanks removed but its capitals kept, hence
    // "Elbow". One bad piece refuses the whole list, even after a valid "gv".
    const std::pair<const char*, const char*> cases[] = {
        {"e90x", "Unknown code: e90x"},
        {"x2", "Unknown code: x2"},
        {"2e90", "Unknown code: 2e90"},
        {"e90-2", "Unknown code: e90-2"},
        {"t", "Unknown code: t"},
        {"tr", "Unknown code: tr"},
        {"gv, elbow", "Unknown code: elbow"},
        {"gv,  Elbow ", "Unknown code: Elbow"},
    };
    for (const auto& [text, message] : cases) {
        try {
            _parse_short_codes(t, text);
            // Reached only when nothing was thrown. The explicit try is needed because the text of
            // the error is compared, not just its type.
            ADD_FAILURE() << "accepted " << text;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(ParseShortCodes, LoadedCodesAreNotAddedToTheGrammar) {
    auto t = FittingTables::builtin();
    // The first argument of merge extends the code descriptions, the second the table of lengths.
    // A description alone does not make "rv" something the parser accepts.
    t.merge(Record{{"rv", "Relief valve"}}, Record());
    EXPECT_THROW(_parse_short_codes(t, "rv"), Error);
}

TEST(NpsFromDiameter, FirstBoreAtLeastTheDiameter) {
    // The limit is inclusive: 15 mm still gives 1/2, while 15.01 mm moves up to 5/8. A diameter of
    // 250 mm, beyond the last bore, stays at size 8.
    const std::pair<double, const char*> cases[] = {
        {8, "3/8"},  {10, "3/8"}, {15, "1/2"},     {15.01, "5/8"}, {15.5, "5/8"},
        {16, "5/8"}, {50, "2"},   {50.1, "2 1/2"}, {200, "8"},     {250, "8"},
    };
    for (const auto& [dmm, nps] : cases)
        EXPECT_EQ(_nps_from_dmm(dmm), nps) << dmm;
}

TEST(NormNpsKey, HyphensAndBlanks) {
    EXPECT_EQ(_norm_nps_key("1-1/4"), "1 1/4");
    EXPECT_EQ(_norm_nps_key("  1   1/4 "), "1 1/4");
    EXPECT_EQ(_norm_nps_key("2-1/2"), "2 1/2");
}

TEST(EquivRow, FourStages) {
    auto t = FittingTables::builtin();
    EXPECT_EQ(_equiv_row_for_nps(t, "2-1/2").first, "2 1/2");  // stage 1 after normalising
    EXPECT_EQ(_equiv_row_for_nps(t, "3/8").first, "1/2");      // stage 2: next larger size
    EXPECT_EQ(_equiv_row_for_nps(t, "10").first, "1/2");       // not in the map: from the start
    // Merging an empty object replaces the row of size 2 with nothing, so the search has to go on
    // to the next larger size.
    t.merge(Record(), Record{{"2", Record::object()}});
    EXPECT_EQ(_equiv_row_for_nps(t, "2").first, "2 1/2");  // emptied row is skipped

    FittingTables sparse = FittingTables::builtin();
    Record emptied = Record::object();
    // With these rows emptied, nothing from size 6 upwards is left, which forces the search back
    // down to 4.
    for (const char* nps : {"5", "6", "8"})
        emptied[nps] = Record::object();
    sparse.merge(Record(), emptied);
    EXPECT_EQ(_equiv_row_for_nps(sparse, "6").first, "4");  // stage 3: largest with a row

    // Only the code descriptions are filled in, so that parsing and expanding still work while no
    // size has a length.
    FittingTables none;
    none.codebook = FittingTables::builtin().codebook;
    none.equiv_table_ft = Record::object();
    const auto [label, row] = _equiv_row_for_nps(none, " 2 ");
    EXPECT_EQ(label, "2");  // stage 4: empty row
    EXPECT_TRUE(row.empty());
    // Without a row the expansion does not throw: the fitting stays in the list with a length of
    // 0.
    const Record fits = _expand_manual_short_codes(none, _parse_short_codes(none, "e90"), "2");
    EXPECT_EQ(fits[0]["value"].get<double>(), 0.0);
}

TEST(ExpandShortCodes, RecordsInMetresWithCodebookDescriptions) {
    const auto t = FittingTables::builtin();
    const Record fits = _expand_manual_short_codes(t, _parse_short_codes(t, "e90x2, ts, tb"), "2");
    ASSERT_EQ(fits.size(), 3u);
    // Comparing dumped text also tells an integer count of 2 from 2.0, which comparing the values
    // would not. The value is for one fitting, 5.5 ft or 1.6764 m; the count is applied later, in
    // the sum.
    EXPECT_EQ(fits[0].dump(), Record({{"type", "Elbow 90° (standard)"},
                                      {"method", "Le"},
                                      {"value", 5.5 * 0.3048},
                                      {"count", 2}})
                                  .dump());
    EXPECT_DOUBLE_EQ(fits[1]["value"].get<double>(), 0.1524);  // column tr
    EXPECT_EQ(fits[1]["type"], "Tee (straight run)");
    EXPECT_DOUBLE_EQ(fits[2]["value"].get<double>(), 2.7432);  // column t
    // The diameter of 0.05 has no effect here, since all three records hold lengths: 3.3528 +
    // 0.1524 + 2.7432 = 6.2484 m.
    EXPECT_NEAR(_equiv_length_from_fittings(fits, 0.05), 2 * 1.6764 + 0.1524 + 2.7432, 1e-12);

    auto renamed = t;
    renamed.merge(Record{{"gv", "Schieber"}}, Record());
    EXPECT_EQ(
        _expand_manual_short_codes(renamed, _parse_short_codes(renamed, "gv"), "2")[0]["type"],
        "Schieber");
    // Expansion checks codes itself, so records that did not come from the parser are refused as
    // well.
    EXPECT_THROW(_expand_manual_short_codes(t, Record::array({{{"code", "zz"}}}), "2"), Error);
}

TEST(EquivLength, LeAndLeDAndBrokenRecords) {
    const Record fits =
        Record::array({{{"type", "x"}, {"method", "LeD"}, {"value", 30}, {"count", 2}},
                       {{"method", "Le"}, {"value", 1.5}},
                       {{"method", "other"}, {"value", 0.5}, {"count", 0}}});
    // An LeD value is a number of diameters: 2 * 30 * 0.05 = 3 m. The Le record has no count and
    // is taken once, which makes 4.5 m; the last record has count 0 and adds nothing.
    EXPECT_DOUBLE_EQ(_equiv_length_from_fittings(fits, 0.05), 2 * 30 * 0.05 + 1.5);
    EXPECT_EQ(_equiv_length_from_fittings(Record::array(), 0.05), 0.0);
    EXPECT_THROW(_equiv_length_from_fittings(Record::array({{{"value", 1.0}}}), 0.05), Error);
    EXPECT_THROW(_equiv_length_from_fittings(Record::array({{{"method", "Le"}}}), 0.05), Error);
    EXPECT_THROW(
        _equiv_length_from_fittings(Record::array({{{"method", "Le"}, {"value", "abc"}}}), 0.05),
        Error);
}

TEST(ShortTextRebuilds, TableAndReportDiffer) {
    const auto t = FittingTables::builtin();
    struct Case {
        Record fits;
        const char* table;
        const char* report;
    };
    const Record gv = {{"type", "Gate valve (fully open)"}, {"method", "Le"}, {"value", 0.1}};
    // Takes the record by value, so the shared gv record stays without a count for the other
    // cases.
    auto with_count = [](Record r, Record count) {
        r["count"] = std::move(count);
        return r;
    };
    // The table form gets no tables and cannot turn a description back into a code, so three gate
    // valves read "x3" there and "gvx3" in the report. A count of 0 shows in the table form, but
    // the report drops it when the code is known. A stored code is trimmed and put in lower case.
    const Case cases[] = {
        {Record::array({with_count(gv, 3)}), "x3", "gvx3"},
        {Record::array({with_count(gv, 1)}), "", "gv"},
        {Record::array({gv}), "", "gv"},
        {Record::array({with_count(gv, 0)}), "x0", "gv"},
        {Record::array({{{"code", " E90 "}, {"count", 3}}, {{"code", "gv"}}}), "e90x3, gv",
         "e90x3, gv"},
        {Record::array({{{"code", "cp"}, {"count", 0}}}), "cpx0", "cp"},
        {Record::array({{{"type", "Unknown thing"}, {"count", 2}}}), "x2", "x2"},
        {Record::array(), "", "—"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_rebuild_short_from_records(c.fits), c.table) << c.fits.dump();
        // The raw text has to be empty here, because a filled one is returned in place of the
        // rebuilt codes.
        const Record seg = {{"fit_short_raw", ""}, {"manual_fittings", c.fits}};
        EXPECT_EQ(_fitcodes(t, seg), c.report) << c.fits.dump();
    }
    EXPECT_EQ(_rebuild_short_from_records(Record()), "");
    EXPECT_EQ(_fitcodes(t, Record{{"fit_short_raw", "  e90x2 , gv "}}), "e90x2 , gv");
    EXPECT_EQ(_fitcodes(t, Record::object()), "—");

    auto shared = t;  // two codes with one description: the later code wins
    shared.merge(Record{{"bv", "Gate valve (fully open)"}}, Record());
    EXPECT_EQ(_fitcodes(shared, Record{{"manual_fittings", Record::array({gv})}}), "bv");
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(CraneMethod, ShortCodesExpandToKRecordsOfLOverDTimesFT) {
    const FittingTables t = FittingTables::builtin();
    // For elbows the value is 30 * 0.019 = 0.57 per fitting, with the count again kept apart.
    const Record fits = _expand_manual_short_codes(t, _parse_short_codes(t, "e90x2, gv, cp"), "2",
                                                   FittingsMethod::crane_k);
    ASSERT_EQ(fits.size(), 3u);
    EXPECT_EQ(fits[0]["method"], "K");
    EXPECT_NEAR(fits[0]["value"].get<double>(), 30 * 0.019, 1e-15);  // 2": f_T 0.019
    EXPECT_EQ(fits[0]["count"], 2);
    EXPECT_EQ(fits[0]["type"], "Elbow 90° (standard)");
    EXPECT_NEAR(fits[1]["value"].get<double>(), 8 * 0.019, 1e-15);
    // Crane lists no coupling: it keeps its equivalent length from the table.
    EXPECT_EQ(fits[2]["method"], "Le");
    EXPECT_NEAR(fits[2]["value"].get<double>(), 0.5 * 0.3048, 1e-15);
    // Labels spelt otherwise and sizes Crane does not tabulate.
    EXPECT_EQ(crane_f_T("1-1/4"), 0.021);
    EXPECT_EQ(crane_f_T("3/8"), 0.027);
    EXPECT_EQ(crane_f_T("12"), 0.026);  // outside the map: as 1/2, like the row look-up
}

TEST(CraneMethod, SettingTextsAndKSums) {
    EXPECT_EQ(fittings_method_from_text("Resistance coefficient (Crane)"), FittingsMethod::crane_k);
    EXPECT_EQ(fittings_method_from_text("Equivalent length by NPS"),
              FittingsMethod::equivalent_length);
    // A text that is not one of the settings gives an empty result, not a default method.
    EXPECT_FALSE(fittings_method_from_text("crane"));
    const Record mixed = Record::array({{{"method", "K"}, {"value", 0.5}, {"count", 3}},
                                        {{"method", "Le"}, {"value", 1.0}, {"count", 1}},
                                        {{"method", "LeD"}, {"value", 30.0}, {"count", 1}}});
    // A K value becomes a length through K * D / f: 3 * 0.5 * 0.05 / 0.02 = 3.75 m, plus 1.0 and
    // 1.5 for the other two, 6.25 m in all.
    EXPECT_DOUBLE_EQ(_equiv_length_from_fittings(mixed, 0.05, 0.02),
                     3 * 0.5 * 0.05 / 0.02 + 1.0 + 30 * 0.05);
    // With a friction factor of 0 the K record is left out instead of being divided by zero, so
    // 2.5 m remain.
    EXPECT_DOUBLE_EQ(_equiv_length_from_fittings(mixed, 0.05, 0.0), 1.0 + 30 * 0.05);
}

TEST(FittingCounts, NegativeCountIsRefusedNamingTheField) {
    const FittingTables t = FittingTables::builtin();
    const Record stored =
        Record::array({{{"type", "Coupling"}, {"method", "Le"}, {"value", 1.0}, {"count", -1}}});
    try {
        _equiv_length_from_fittings(stored, 0.05);
        ADD_FAILURE() << "a count of -1 was accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("count"), std::string::npos) << e.what();
    }
    // The same limit holds at the earlier step, when codes are expanded. Zero is the lowest count
    // accepted, as the last check shows for the sum.
    EXPECT_THROW(
        _expand_manual_short_codes(t, Record::array({{{"code", "gv"}, {"count", -2}}}), "2"),
        Error);
    EXPECT_EQ(_equiv_length_from_fittings(
                  Record::array({{{"method", "Le"}, {"value", 1.0}, {"count", 0}}}), 0.05),
              0.0);
}

}  // namespace
}  // namespace vantrel
