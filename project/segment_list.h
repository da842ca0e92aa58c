#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/record.h"
#include "project/segment_record.h"

namespace vantrel {

// The segment records of a project state, immutable and shared: a copy of the state (an undo
// step, the snapshot a user action can fail back to) shares them instead of copying thousands
// of records, and a change replaces the whole list.
//
// The list is held as typed segments, which the live update reads and writes. The generic
// records are made from them only when asked for (the load report, the editor, a save) and then
// kept with the list. A list that holds something other than records stays as it was given.
class SegmentList {
  public:
    SegmentList() : SegmentList(std::vector<SegmentRecord>()) {}
    // Implicit: a change hands its new records over as they are.
    SegmentList(Record records);                       // NOLINT(google-explicit-constructor)
    SegmentList(std::vector<SegmentRecord> segments);  // NOLINT(google-explicit-constructor)

    // The typed segments; null when the list holds something that is not a record.
    const std::vector<SegmentRecord>* typed() const {
        return data_->typed ? &*data_->typed : nullptr;
    }
    // The same list as generic records, made once per list.
    const Record& records() const;
    // Whether the generic records exist yet (given, or made by records()).
    bool records_made() const { return data_->has_records.load(); }
    operator const Record&() const { return records(); }  // NOLINT(google-explicit-constructor)

    bool is_array() const { return typed() || records().is_array(); }
    bool empty() const { return typed() ? typed()->empty() : records().empty(); }
    std::size_t size() const { return typed() ? typed()->size() : records().size(); }
    const Record& operator[](std::size_t k) const { return records()[k]; }
    auto begin() const { return records().cbegin(); }
    auto end() const { return records().cend(); }

    // Whether both are the same shared list: equal without looking at the records.
    bool shares(const SegmentList& other) const { return data_ == other.data_; }

    bool operator==(const SegmentList& other) const;
    friend bool operator==(const SegmentList& a, const Record& b) { return a.records() == b; }

  private:
    struct Data {
        std::optional<std::vector<SegmentRecord>> typed;
        mutable std::once_flag made;
        mutable Record records;
        mutable std::atomic<bool> has_records{false};
    };
    std::shared_ptr<const Data> data_;
};

// The generic record of a typed segment and back (fails for a value that is not a record).
Record segment_record_of(const SegmentRecord& s);
SegmentRecord typed_segment_of(const Record& r);

}  // namespace vantrel
