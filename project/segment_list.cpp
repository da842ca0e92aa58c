/*
 * Keeps one segment list in two forms, typed and generic, behind a shared pointer that copies
 * share. A list starts from either form; generic records missing at the start are made on the
 * first call of records(), under a once flag, so concurrent readers get the same object.
 */
#include "project/segment_list.h"

#include "project/json_value.h"

namespace vantrel {

Record segment_record_of(const SegmentRecord& s) {
    return to_record(segment_to_value(s));
}

SegmentRecord typed_segment_of(const Record& r) {
    return segment_from_value(from_record(r));
}

SegmentList::SegmentList(Record records) {
    auto data = std::make_shared<Data>();
    if (records.is_array()) {
        std::vector<SegmentRecord> typed;
        typed.reserve(records.size());
        bool all_records = true;
        for (const Record& r : records) {
            if (!r.is_object()) {
                all_records = false;
                break;
            }
            typed.push_back(typed_segment_of(r));
        }
        // One entry that is not an object drops the typed form altogether, and typed() is then
        // null.
        if (all_records) data->typed = std::move(typed);
    }
    // The given records are what the typed segments give back: kept, not made again.
    std::call_once(data->made, [&] { data->records = std::move(records); });
    data->has_records = true;
    data_ = std::move(data);
}

SegmentList::SegmentList(std::vector<SegmentRecord> segments) {
    auto data = std::make_shared<Data>();
    data->typed = std::move(segments);
    data_ = std::move(data);
}

const Record& SegmentList::records() const {
    std::call_once(data_->made, [this] {
        Record out = Record::array();
        // Reading typed untested holds because only the constructor from typed segments leaves the
        // once flag unspent.
        out.get_ref<Record::array_t&>().reserve(data_->typed->size());
        for (const SegmentRecord& s : *data_->typed)
            out.push_back(segment_record_of(s));
        data_->records = std::move(out);
        data_->has_records = true;
    });
    return data_->records;
}

bool SegmentList::operator==(const SegmentList& other) const {
    if (shares(other)) return true;
    // Comparing typed forms avoids making generic records just for the comparison.
    if (typed() && other.typed()) return *typed() == *other.typed();
    return records() == other.records();
}

}  // namespace vantrel
