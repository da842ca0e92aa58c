#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "project/segment_list.h"
#include "project/segment_record.h"
#include "project/segment_table.h"

namespace vantrel {
namespace {

// Known keys out of their order, a known key of the wrong type, foreign keys and nested values.
const char* kRecords = R"([
    {"note": "first", "i": 1, "j": 2, "L": 10, "Dmm": 50.0, "QLs": "2", "z_i": 0.0,
     "z_j": 1.5, "dh": 1.5, "v": 1.02, "h_f": 0.2, "h_static": 1.5, "h_total": 1.7,
     "DP_fric": 1960.5, "DP_static": 14700.0, "DP_total": 16660.5, "fit_short_raw": " e90x2 ",
     "manual_fittings": [{"code": "e90", "count": 2}], "extra": {"a": [1, 2.5, null]}},
    {"j": "B", "i": "A", "nps": "2", "manual_fittings": []},
    {}
])";

TEST(SegmentList, RecordsGoThroughTheTypedFormUnchanged) {
    const Record given = Record::parse(kRecords);
    const SegmentList from_records(given);
    ASSERT_NE(from_records.typed(), nullptr);
    EXPECT_EQ(from_records.typed()->size(), 3u);
    EXPECT_TRUE(from_records.records_made());
    EXPECT_EQ(from_records.records().dump(), given.dump());

    // Made from the typed segments alone, the records come back key for key, in order.
    const SegmentList from_typed(*from_records.typed());
    EXPECT_FALSE(from_typed.records_made());
    EXPECT_EQ(from_typed.size(), 3u);
    EXPECT_TRUE(from_typed == from_records);
    EXPECT_FALSE(from_typed.records_made());  // typed lists compare without records
    EXPECT_EQ(from_typed.records().dump(), given.dump());
    EXPECT_TRUE(from_typed.records_made());
    EXPECT_EQ(&from_typed.records(), &from_typed.records());  // made once
}

// Copies share what a recomputation leaves alone; a change to one of them is its own.
TEST(SegmentList, ACopyOfASegmentChangesAlone) {
    const SegmentList list(Record::parse(kRecords));
    const std::vector<SegmentRecord> original = *list.typed();
    std::vector<SegmentRecord> copies = original;
    copies[0].set(SegmentKey::manual_fittings, JsonValue(JsonValue::Array()));
    copies[0].set(SegmentKey::i, JsonValue(7));
    copies[0].set_foreign("added", JsonValue("x"));
    copies[1].set_real(SegmentKey::L, 3.0);  // absent before: a new key at the end
    copies[2].set(SegmentKey::QLs, JsonValue("1"));

    EXPECT_EQ(SegmentList(original).records().dump(), list.records().dump());
    const Record changed = SegmentList(copies).records();
    EXPECT_EQ(changed[0]["i"], 7);
    EXPECT_EQ(changed[0]["manual_fittings"], Record::array());
    EXPECT_EQ(changed[0].back(), "x");
    EXPECT_EQ(changed[1].back(), 3.0);
    EXPECT_EQ(changed[2]["QLs"], "1");

    // Writing back a value that reads equal but is of another kind is a change: 1 is not 1.0,
    // as their texts differ.
    SegmentRecord whole = original[1];
    whole.set(SegmentKey::nps, JsonValue(2));
    whole.set(SegmentKey::nps, JsonValue(2.0));
    EXPECT_EQ(SegmentList(std::vector<SegmentRecord>{whole}).records()[0]["nps"].dump(), "2.0");
    whole.set(SegmentKey::manual_fittings, JsonValue(JsonValue::Array{JsonValue(1)}));
    whole.set(SegmentKey::manual_fittings, JsonValue(JsonValue::Array{JsonValue(1.0)}));
    EXPECT_EQ(SegmentList(std::vector<SegmentRecord>{whole}).records()[0]["manual_fittings"].dump(),
              "[1.0]");
}

TEST(SegmentList, TypedListsDifferWhereTheirRecordsDo) {
    auto typed = [](const char* text) {
        return SegmentList(*SegmentList(Record::parse(text)).typed());
    };
    const SegmentList base = typed(R"([{"i": 1, "j": 2, "L": 10.0, "x": [1]}])");
    EXPECT_TRUE(base == typed(R"([{"i": 1, "j": 2, "L": 10.0, "x": [1]}])"));
    for (const char* other : {
             R"([{"i": 1, "j": 2, "L": 10.5, "x": [1]}])",            // a real
             R"([{"i": 1, "j": "2", "L": 10.0, "x": [1]}])",          // a node id's type
             R"([{"i": 1, "j": 2, "L": "10.0", "x": [1]}])",          // a real held as read
             R"([{"i": 1, "j": 2, "L": 10.0, "x": [2]}])",            // a foreign value
             R"([{"j": 2, "i": 1, "L": 10.0, "x": [1]}])",            // the key order
             R"([{"i": 1, "j": 2, "L": 10.0, "x": [1], "v": 1.0}])",  // a key more
             R"([{"i": 1, "j": 2, "L": 10.0, "x": [1]}, {}])",        // a segment more
         })
        EXPECT_FALSE(base == typed(other)) << other;
}

TEST(SegmentList, SomethingOtherThanRecordsStaysAsGiven) {
    for (const char* text : {R"([{"i": 1}, 5])", R"({"i": 1})", "null"}) {
        const SegmentList list(Record::parse(text));
        EXPECT_EQ(list.typed(), nullptr) << text;
        EXPECT_EQ(list.records().dump(), Record::parse(text).dump());
    }
    EXPECT_TRUE(SegmentList(Record::parse(R"([{"i": 1}, 5])")).is_array());
    EXPECT_FALSE(SegmentList(Record::parse("null")).is_array());
    EXPECT_TRUE(SegmentList().is_array());
    EXPECT_TRUE(SegmentList().empty());
}

// The table reads typed segments as it reads their records: the same cells, and the same
// refusal for a segment that lacks a field.
TEST(SegmentList, TableRowsOfTypedSegmentsAreThoseOfTheRecords) {
    const Record given = Record::parse(kRecords);
    Record no_fittings = given[0];
    no_fittings.erase("fit_short_raw");
    Record no_raw_text = given[0];
    no_raw_text["fit_short_raw"] = "  ";
    no_raw_text.erase("manual_fittings");
    Record without_v = given[0];
    without_v.erase("v");
    Record text_number = given[0];
    text_number["L"] = "abc";
    for (const Record& rec :
         {given[0], no_fittings, no_raw_text, without_v, text_number, given[1]}) {
        const SegmentRecord typed = typed_segment_of(rec);
        std::string record_error, typed_error;
        std::vector<std::string> record_cells, typed_cells;
        try {
            record_cells = segment_row_cells(rec);
        } catch (const Error& e) {
            record_error = e.what();
        }
        try {
            typed_cells = segment_cells(typed);
        } catch (const Error& e) {
            typed_error = e.what();
        }
        EXPECT_EQ(typed_cells, record_cells) << rec.dump();
        EXPECT_EQ(typed_error, record_error) << rec.dump();
    }
}

}  // namespace
}  // namespace vantrel
