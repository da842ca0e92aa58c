#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"
#include "project/json_value.h"
#include "project/segment_table.h"

namespace vantrel {

// The keys of a segment record the program knows, in the order a computation writes them.
enum class SegmentKey : std::uint8_t {
    i,
    j,
    z_i,
    z_j,
    dh,
    L,
    Dmm,
    QLs,
    rho,
    mu,
    epsmm,
    v,
    Re,
    f,
    h_f,
    h_static,
    h_total,
    DP_fric,
    DP_static,
    DP_total,
    manual_fittings,
    Le_nodes,
    Le_manual,
    L_eq,
    nps,
    fit_short_raw,
};
constexpr size_t kSegmentKeyCount = 26;

// The known key with this name, if any.
std::optional<SegmentKey> segment_key(std::string_view name);
std::string_view segment_key_name(SegmentKey key);

// One segment: its inputs and results as reals, the node ids and fittings as read, and every
// other key kept with its value in its place. A known key whose stored value is not a real is
// held as read, so that a load and a save give back the same text.
class SegmentRecord {
  public:
    bool has(SegmentKey k) const { return present_ & bit(k); }
    // The stored value of a known key (null when absent).
    JsonValue value(SegmentKey k) const;
    // A known real as the computation reads it; fails as the stored records always did.
    double real(SegmentKey k) const;
    // Like real(), but an absent key reads as 0.0 (the totals).
    double real_or_zero(SegmentKey k) const;
    // Node ids, fittings, the NPS label, the fittings text (null when absent).
    const JsonValue& held(SegmentKey k) const;

    void set_real(SegmentKey k, double v);
    void set(SegmentKey k, JsonValue v);
    void set_foreign(std::string key, JsonValue v);

    // Every key in its order, known ones included, as (name, value).
    template <class F>
    void for_each(F&& f) const;
    // The same without a value made per real: real(key, x) for a computed real, known(key,
    // value) for a known key's value held as read, foreign(name, value) for any other key.
    template <class Real, class Known, class Foreign>
    void for_each_typed(Real&& real, Known&& known, Foreign&& foreign) const;

    size_t size() const { return kept().order.size(); }
    // Room for this many keys, for a reader that knows how many come.
    void reserve(size_t keys) { own().order.reserve(keys); }

    // The same keys in the same order with the same values.
    bool operator==(const SegmentRecord& other) const;

  private:
    static std::uint32_t bit(SegmentKey k) { return std::uint32_t{1} << static_cast<int>(k); }
    static bool is_held_kind(SegmentKey k) {
        return k == SegmentKey::i || k == SegmentKey::j || k == SegmentKey::manual_fittings ||
               k == SegmentKey::nps || k == SegmentKey::fit_short_raw;
    }
    void place(SegmentKey k);

    std::array<double, kSegmentKeyCount> reals_{};
    std::uint32_t present_ = 0;
    std::uint32_t as_read_ = 0;  // reals held as read, in the kept part
    // What a recomputation leaves alone: the values held as read and the key order. Copies of
    // a segment share it until one of them changes its keys, so that copying and freeing
    // thousands of segments (every live update) allocates nothing per segment.
    struct Kept {
        JsonValue i, j, fittings, nps, short_raw;
        std::vector<std::pair<SegmentKey, JsonValue>> other;
        std::vector<JsonValue::Member> foreign;
        // Key order: a known key's number, or 64 + the index of a foreign key.
        std::vector<std::uint16_t> order;
    };
    static const Kept kNone;
    const Kept& kept() const { return kept_ ? *kept_ : kNone; }
    Kept& own();                  // the kept part, made this segment's own before a change
    std::shared_ptr<Kept> kept_;  // changed only where no other segment shares it
};

template <class Real, class Known, class Foreign>
void SegmentRecord::for_each_typed(Real&& real, Known&& known, Foreign&& foreign) const {
    const Kept& parts = kept();
    for (const std::uint16_t slot : parts.order) {
        if (slot >= 64) {
            const auto& m = parts.foreign[slot - 64];
            foreign(std::string_view(m.first), m.second);
        } else {
            const auto k = static_cast<SegmentKey>(slot);
            if (is_held_kind(k) || (as_read_ & bit(k)))
                known(k, held(k));
            else
                real(k, reals_[slot]);
        }
    }
}

template <class F>
void SegmentRecord::for_each(F&& f) const {
    for_each_typed([&](SegmentKey k, double v) { f(segment_key_name(k), JsonValue(v)); },
                   [&](SegmentKey k, const JsonValue& v) { f(segment_key_name(k), v); },
                   [&](std::string_view key, const JsonValue& v) { f(key, v); });
}

// A segment record read from a value (an object); anything else fails.
SegmentRecord segment_from_value(JsonValue value);
JsonValue segment_to_value(const SegmentRecord& s);

// Recomputes the segment from its own inputs, as _recalc_segment_inplace does a record: keys keep
// their places, foreign keys stay, and on failure the segment is left exactly as it was.
void recalc_segment(SegmentRecord& s, const NodeElevations& elevations, const FittingTables& tables,
                    const FrictionRoutine& friction = darcy_friction_factor,
                    FittingsMethod method = FittingsMethod::equivalent_length);

// The results recalc_segment would give with the flow set to QLs, leaving the segment as it is.
// For a recomputed segment this is what a copy with that flow, recomputed, would hold.
SegmentResults segment_results_at_flow(const SegmentRecord& s, double QLs,
                                       const NodeElevations& elevations,
                                       const FittingTables& tables,
                                       const FrictionRoutine& friction = darcy_friction_factor,
                                       FittingsMethod method = FittingsMethod::equivalent_length);

// The equivalent length of a segment's fittings at any friction factor, read once: lengths that
// do not depend on the factor ("Le", "LeD" records) are summed once, others ("K" records,
// expanded short codes) again for each factor, as a recomputation sums them. A failure to read
// the fittings is kept and given by each call.
class FittingsLength {
  public:
    FittingsLength(const JsonValue& manual, std::string_view nps, double D_m,
                   const FittingTables& tables, FittingsMethod method);
    double at(double f) const;
    bool listed() const { return listed_; }      // the segment has fittings
    bool expanded() const { return expanded_; }  // short codes, turned into records()
    const Record& records() const { return records_; }

  private:
    double D_m_ = 0.0;
    double fixed_ = 0.0;
    bool listed_ = false, expanded_ = false, by_factor_ = false;
    Record records_;  // summed at each factor
    std::exception_ptr failure_;
};

// A segment read once for its results at many flows (the system curve): each call gives what
// segment_results_at_flow gives, its failures included, while the segment stays as it is. Most
// of the work of a call is then the friction factor.
class SegmentAtFlows {
  public:
    SegmentAtFlows(const SegmentRecord& s, const NodeElevations& elevations,
                   const FittingTables& tables,
                   FittingsMethod method = FittingsMethod::equivalent_length);
    SegmentResults at(double QLs, const FrictionRoutine& friction = darcy_friction_factor) const;

  private:
    SegmentInputs in_{};
    std::optional<FittingsLength> fittings_;
    std::exception_ptr unread_;  // the inputs did not read: every flow fails so
};

// What the segment table's row shows, as segment_row_values reads it from a record; fails when
// the segment lacks a field a cell needs.
SegmentRowValues segment_row_values(const SegmentRecord& s);

// The sixteen cells of the segment table's row, as segment_row_cells gives them for a record.
std::vector<std::string> segment_cells(const SegmentRecord& s);

SegmentTotals segment_totals(const std::vector<SegmentRecord>& segments, double P_res_bar);

// The segment's name in messages: "segment 3 (1 -> 2)".
std::string segment_label(size_t index, const SegmentRecord& s);

}  // namespace vantrel
