#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "core/record.h"

namespace vantrel {

// The segment records of a project state, immutable and shared: a copy of the state (an undo
// step, the snapshot a user action can fail back to) shares them instead of copying thousands
// of records, and a change replaces the whole list.
class SegmentList {
  public:
    SegmentList() : SegmentList(Record::array()) {}
    // Implicit: a change hands its new records over as they are.
    SegmentList(Record records)  // NOLINT(google-explicit-constructor)
        : records_(std::make_shared<const Record>(std::move(records))) {}

    const Record& records() const { return *records_; }
    operator const Record&() const { return *records_; }  // NOLINT(google-explicit-constructor)

    bool is_array() const { return records_->is_array(); }
    bool empty() const { return records_->empty(); }
    std::size_t size() const { return records_->size(); }
    const Record& operator[](std::size_t k) const { return (*records_)[k]; }
    auto begin() const { return records_->cbegin(); }
    auto end() const { return records_->cend(); }

    // Whether both are the same shared list: equal without looking at the records.
    bool shares(const SegmentList& other) const { return records_ == other.records_; }

    bool operator==(const SegmentList& other) const {
        return shares(other) || *records_ == *other.records_;
    }
    friend bool operator==(const SegmentList& a, const Record& b) { return a.records() == b; }

  private:
    std::shared_ptr<const Record> records_;
};

}  // namespace vantrel
