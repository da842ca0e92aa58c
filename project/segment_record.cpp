/*
 * Holds a segment as an array of doubles plus a kept part that copies share, and recomputes its
 * results. Known names map to enum numbers through a table built at compile time; other kinds of
 * value, foreign keys and the key order live in the kept part, which is cloned before a write
 * while shared. Computations read and check the inputs, work out the flow, then take the fittings
 * length at the resulting friction factor. Only recalc_segment stores the outcome in the segment.
 * The last functions turn segments into table rows, totals and labels.
 */
#include "project/segment_record.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "project/segment_table.h"

namespace vantrel {

namespace {

constexpr std::array<std::string_view, kSegmentKeyCount> kKeyNames = {
    "i",
    "j",
    "z_i",
    "z_j",
    "dh",
    "L",
    "Dmm",
    "QLs",
    "rho",
    "mu",
    "epsmm",
    "v",
    "Re",
    "f",
    "h_f",
    "h_static",
    "h_total",
    "DP_fric",
    "DP_static",
    "DP_total",
    "manual_fittings",
    "Le_nodes",
    "Le_manual",
    "L_eq",
    "nps",
    "fit_short_raw",
};

// Stands for an absent value, so that held() can return a reference in every case.
const JsonValue kNull;

// As elevation_of for a record: whole numbers name a node, anything else has no elevation.
double elevation(const NodeElevations& elevations, const JsonValue& id) {
    const auto& s = id.storage();
    std::int64_t node = 0;
    if (const auto* i = std::get_if<std::int64_t>(&s)) {
        node = *i;
    } else if (const auto* d = std::get_if<double>(&s)) {
        // The range is tested before the cast, because converting a double that does not fit an
        // int64 is undefined. NaN fails the first test, as it differs from itself, and infinity
        // the second.
        if (*d != std::trunc(*d) || std::fabs(*d) >= 9.2e18) return 0.0;
        node = static_cast<std::int64_t>(*d);
    } else {
        return 0.0;
    }
    const double* z = elevations.find(node);
    // A node without a known elevation counts as 0.0, the same as an id that names no node.
    return z ? *z : 0.0;
}

// Sum of count x length over stored fitting records, as _equiv_length_from_fittings reads them,
// when every length is known without the friction factor ("Le", "LeD"). None as soon as an entry
// needs that routine itself (another method, a negative count, which it refuses with its own
// message): the routine then decides for the whole list.
std::optional<double> plain_fittings_length(const JsonValue& list, double D_m) {
    if (list.is_null()) return 0.0;
    if (!list.is_array()) throw Error("\"manual_fittings\" is not a list");
    double total = 0.0;
    for (const JsonValue& f : list.array()) {
        if (!f.is_object()) throw Error("an entry of \"manual_fittings\" is not a record");
        const JsonValue* method = f.find("method");
        if (!method) throw Error("missing field \"method\"");
        const bool led = method->is_string() && method->string() == "LeD";
        // Gives up on the whole list, not just this entry, so a sum is never part plain and part
        // from the routine.
        if (!led && !(method->is_string() && method->string() == "Le")) return std::nullopt;
        const JsonValue* value = f.find("value");
        if (!value) throw Error("missing field \"value\"");
        const double v = to_real(*value, "value");
        const JsonValue* count = f.find("count");
        const std::int64_t n = count ? to_count(*count, "count") : 1;
        if (n < 0) return std::nullopt;
        // An "LeD" value is a multiple of the diameter: 2 fittings of 30 at D_m 0.1 add 6.0, and
        // one "Le" entry of 1.5 brings the total to 7.5.
        total += static_cast<double>(n) * (led ? v * D_m : v);
    }
    return total;
}

// Only the first entry is looked at, and it decides how the whole list is read.
bool has_code_key(const JsonValue& manual) {
    return manual.is_array() && !manual.array().empty() && manual.array().front().is_object() &&
           manual.array().front().find("code");
}

// The known names told apart by their length and first and last letters: a slot each in a
// small table, so that a record's every key is found with one comparison.
constexpr size_t kKeySlots = 64;
// The name must not be empty, since its first and last letters are read. For "rho" the sum is 3 +
// 114 * 10 + 111 * 8 = 2031, which leaves slot 47.
constexpr size_t key_slot(std::string_view name) {
    return (name.size() + static_cast<unsigned char>(name.front()) * 10 +
            static_cast<unsigned char>(name.back()) * 8) %
           kKeySlots;
}
// 0xFF marks a slot that no known name uses. If two names met in a slot, the later would overwrite
// the earlier, which the assertion below turns into a build error.
constexpr std::array<std::uint8_t, kKeySlots> kKeyBySlot = [] {
    std::array<std::uint8_t, kKeySlots> slots{};
    slots.fill(0xFF);
    for (size_t k = 0; k < kSegmentKeyCount; ++k)
        slots[key_slot(kKeyNames[k])] = static_cast<std::uint8_t>(k);
    return slots;
}();
// A new or renamed key may trip this; the multipliers in key_slot or the table size then have to
// change until every name has its own slot.
static_assert(
    [] {
        for (size_t k = 0; k < kSegmentKeyCount; ++k)
            if (kKeyBySlot[key_slot(kKeyNames[k])] != k) return false;
        return true;
    }(),
    "two known names share a slot");

}  // namespace

std::optional<SegmentKey> segment_key(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::uint8_t k = kKeyBySlot[key_slot(name)];
    // A foreign name can land in a used slot, so the full name is compared before the key is
    // accepted.
    if (k == 0xFF || kKeyNames[k] != name) return std::nullopt;
    return static_cast<SegmentKey>(k);
}

std::string_view segment_key_name(SegmentKey key) {
    return kKeyNames[static_cast<size_t>(key)];
}

// Looks in the same places as the writers fill: the named fields for held kinds, the list of other
// values when the as-read bit is set, and the array of doubles for the rest. An absent key gives a
// null value.
JsonValue SegmentRecord::value(SegmentKey k) const {
    if (!has(k)) return {};
    if (is_held_kind(k)) return held(k);
    if (as_read_ & bit(k))
        for (const auto& [key, v] : kept().other)
            if (key == k) return v;
    return JsonValue(reals_[static_cast<size_t>(k)]);
}

// Null comes back both for an absent key and for one stored as a plain double, so has() is what
// tells whether the key is there. The reference points into the kept part and should not be used
// after the segment is changed.
const JsonValue& SegmentRecord::held(SegmentKey k) const {
    if (!has(k)) return kNull;
    const Kept& h = kept();
    switch (k) {
        case SegmentKey::i:
            return h.i;
        case SegmentKey::j:
            return h.j;
        case SegmentKey::manual_fittings:
            return h.fittings;
        case SegmentKey::nps:
            return h.nps;
        case SegmentKey::fit_short_raw:
            return h.short_raw;
        default:
            for (const auto& [key, v] : h.other)
                if (key == k) return v;
            return kNull;
    }
}

// An absent key throws with its name. A value kept as read is converted on every call, and a
// conversion error also names the key.
double SegmentRecord::real(SegmentKey k) const {
    if (!has(k)) throw Error("missing field \"" + std::string(segment_key_name(k)) + "\"");
    if (is_held_kind(k) || (as_read_ & bit(k))) return to_real(held(k), segment_key_name(k));
    return reals_[static_cast<size_t>(k)];
}

double SegmentRecord::real_or_zero(SegmentKey k) const {
    // Only absence gives zero; a stored value that cannot be converted is still an error.
    return has(k) ? real(k) : 0.0;
}

namespace {

// The same value of the same kinds all through: 1 and 1.0 differ, as their texts do.
bool identical(const JsonValue& a, const JsonValue& b) {
    const auto& x = a.storage();
    const auto& y = b.storage();
    // Checking the kinds first lets the std::get calls below take the same alternative from the
    // other value without failing.
    if (x.index() != y.index()) return false;
    if (const auto* list = std::get_if<JsonValue::Array>(&x)) {
        const auto& other = std::get<JsonValue::Array>(y);
        return std::equal(list->begin(), list->end(), other.begin(), other.end(), identical);
    }
    if (const auto* members = std::get_if<JsonValue::Object>(&x)) {
        const auto& other = std::get<JsonValue::Object>(y);
        // Members are compared in order, so the same members in another order are not identical.
        return std::equal(members->begin(), members->end(), other.begin(), other.end(),
                          [](const auto& m, const auto& n) {
                              return m.first == n.first && identical(m.second, n.second);
                          });
    }
    return x == y;
}

}  // namespace

const SegmentRecord::Kept SegmentRecord::kNone;

// Every change to the kept part goes through here. While another segment shares it, this one gets
// its own copy first, so the write does not show up in the other. Calling it for a mere read would
// cost a needless clone.
SegmentRecord::Kept& SegmentRecord::own() {
    if (!kept_)
        kept_ = std::make_shared<Kept>();
    else if (kept_.use_count() > 1)
        kept_ = std::make_shared<Kept>(*kept_);
    return *kept_;
}

// The key's position is fixed the first time it is set; a later value replaces the old one without
// moving the key in the written order.
void SegmentRecord::place(SegmentKey k) {
    if (has(k)) return;
    present_ |= bit(k);
    own().order.push_back(static_cast<std::uint16_t>(k));
}

// Held kinds are passed to set(), and set() passes doubles for the other kinds back here, so the
// two never call each other in a circle.
void SegmentRecord::set_real(SegmentKey k, double v) {
    if (is_held_kind(k)) {
        set(k, JsonValue(v));
        return;
    }
    place(k);
    if (as_read_ & bit(k)) {
        // The as-read bit and the entry in the other list go together. If the bit stayed, real()
        // would look up the old value and not see the new number.
        as_read_ &= ~bit(k);
        std::erase_if(own().other, [k](const auto& e) { return e.first == k; });
    }
    reals_[static_cast<size_t>(k)] = v;
}

void SegmentRecord::set(SegmentKey k, JsonValue v) {
    // A recomputation writes back what most segments already hold (an empty list of
    // fittings): left alone, the copies keep sharing their kept part.
    if (has(k) && (is_held_kind(k) || (as_read_ & bit(k))) && identical(held(k), v)) return;
    if (!is_held_kind(k)) {
        // Only a true double goes into the array. An integer is kept as read, so that 1 in a
        // loaded text is not written back as 1.0.
        if (const auto* d = std::get_if<double>(&v.storage())) {
            set_real(k, *d);
            return;
        }
        place(k);
        if (as_read_ & bit(k)) {
            for (auto& [key, old] : own().other)
                if (key == k) old = std::move(v);
            return;
        }
        // The bit is what makes value(), held() and real() look in this list, so it is set along
        // with the entry.
        as_read_ |= bit(k);
        own().other.emplace_back(k, std::move(v));
        return;
    }
    place(k);
    Kept& h = own();
    switch (k) {
        case SegmentKey::i:
            h.i = std::move(v);
            break;
        case SegmentKey::j:
            h.j = std::move(v);
            break;
        case SegmentKey::manual_fittings:
            h.fittings = std::move(v);
            break;
        case SegmentKey::nps:
            h.nps = std::move(v);
            break;
        default:
            h.short_raw = std::move(v);
            break;
    }
}

// Foreign keys share the order list with the known ones, numbered from 64 up: the first gets 64,
// the third 66. The number is taken before the append, so that it matches the entry's index. A
// repeated name is added again, not replaced.
void SegmentRecord::set_foreign(std::string key, JsonValue v) {
    Kept& h = own();
    h.order.push_back(static_cast<std::uint16_t>(64 + h.foreign.size()));
    h.foreign.emplace_back(std::move(key), std::move(v));
}

SegmentRecord segment_from_value(JsonValue value) {
    if (!value.is_object()) throw Error("an entry of \"segments\" is not a record");
    SegmentRecord s;
    // Members are moved out of the value, which this function owns. A known key that comes twice
    // keeps its first position and takes the last value.
    for (auto& [key, v] : value.object()) {
        if (const auto k = segment_key(key))
            s.set(*k, std::move(v));
        else
            s.set_foreign(std::move(key), std::move(v));
    }
    return s;
}

JsonValue segment_to_value(const SegmentRecord& s) {
    JsonValue::Object out;
    out.reserve(s.size());
    s.for_each([&](std::string_view key, const JsonValue& v) { out.emplace_back(key, v); });
    return JsonValue(std::move(out));
}

// Does the work that does not depend on the friction factor once. The list ends up either as a
// fixed sum or as records to be evaluated for each factor; short codes are expanded to records
// first. An empty, null or absent list leaves the length fixed.
FittingsLength::FittingsLength(const JsonValue& manual, std::string_view nps, double D_m,
                               const FittingTables& tables, FittingsMethod method)
    : D_m_(D_m), listed_(manual.is_array() && !manual.array().empty()) {
    try {
        if (listed_) {
            if (has_code_key(manual)) {
                records_ = _expand_manual_short_codes(tables, to_record(manual), nps, method);
                expanded_ = by_factor_ = true;
            } else if (const auto plain = plain_fittings_length(manual, D_m)) {
                fixed_ = *plain;
            } else {
                records_ = to_record(manual);
                by_factor_ = true;
            }
        } else if (!manual.is_null() && !manual.is_array()) {
            throw Error("\"manual_fittings\" is not a list");
        }
    } catch (...) {
        // The error is held back until at() is called. SegmentAtFlows builds this object before
        // any flow is known, and an error from the flow computation must still come before one
        // from the fittings, as it does in compute_outcome.
        failure_ = std::current_exception();
    }
}

double FittingsLength::at(double f) const {
    if (failure_) std::rethrow_exception(failure_);
    return by_factor_ ? _equiv_length_from_fittings(records_, D_m_, f) : fixed_;
}

namespace {

// What a computation reads of a segment before it needs the flow: the inputs, read and checked
// with the records' messages in their order, and the nodes' elevations.
struct ReadSegment {
    SegmentInputs in;
    std::string nps;
    // Points into the segment that was read, or to kNull, so that segment must stay alive and
    // unchanged while this is in use.
    const JsonValue* manual;
};

// The order of the reads decides which message a segment with several faults gives, so moving a
// line changes what the user is told.
ReadSegment read_segment(const SegmentRecord& s, const double* QLs_override,
                         const NodeElevations& elevations) {
    using K = SegmentKey;
    if (!s.has(K::i)) throw Error("missing field \"i\"");
    if (!s.has(K::j)) throw Error("missing field \"j\"");
    SegmentInputs in{};
    in.L = s.real(K::L);
    in.Dmm = s.real(K::Dmm);
    in.QLs = s.real(K::QLs);
    // The stored flow is read first even when it is replaced, so a segment without a valid QLs
    // fails in both cases.
    if (QLs_override) in.QLs = *QLs_override;
    in.rho = s.real(K::rho);
    in.mu = s.real(K::mu);
    in.epsmm = s.real(K::epsmm);
    std::string nps = s.has(K::nps) ? value_text(s.held(K::nps)) : std::string();
    // A missing or empty size is worked out from the diameter.
    if (nps.empty()) nps = _nps_from_dmm(in.Dmm);
    // The first argument says whether both ends are the same node. Elevations are looked up only
    // once these checks have passed.
    check_segment_inputs(s.held(K::i) == s.held(K::j), in.L, in.Dmm, in.rho, in.mu, in.epsmm);
    in.z_i = elevation(elevations, s.held(K::i));
    in.z_j = elevation(elevations, s.held(K::j));
    return {in, std::move(nps), &s.held(K::manual_fittings)};
}

// What a recomputation gives, before anything of the segment is changed.
struct Outcome {
    SegmentInputs in;
    std::string nps;
    SegmentResults r;
    // Empty unless the list held short codes; the stored fittings are then left as they are.
    std::optional<JsonValue> expanded;  // short codes turned into fitting records
    bool listed = false;                // the segment had fittings
};

// The friction factor from the flow is needed for the fittings length, and that length for the
// results, which fixes the order here. The diameter goes from millimetres to metres: 100 becomes
// 0.1.
Outcome compute_outcome(const SegmentRecord& s, const double* QLs_override,
                        const NodeElevations& elevations, const FittingTables& tables,
                        const FrictionRoutine& friction, FittingsMethod method) {
    ReadSegment read = read_segment(s, QLs_override, elevations);
    const SegmentFlow flow = segment_flow(read.in, friction);
    const FittingsLength fittings(*read.manual, read.nps, read.in.Dmm / 1000.0, tables, method);
    Outcome o;
    o.r = segment_results(read.in, flow, fittings.at(flow.f));
    o.in = read.in;
    o.nps = std::move(read.nps);
    o.listed = fittings.listed();
    if (fittings.expanded()) o.expanded = from_record(fittings.records());
    return o;
}

}  // namespace

void recalc_segment(SegmentRecord& s, const NodeElevations& elevations, const FittingTables& tables,
                    const FrictionRoutine& friction, FittingsMethod method) {
    using K = SegmentKey;
    // The null override makes the computation use the segment's own stored flow.
    Outcome o = compute_outcome(s, nullptr, elevations, tables, friction, method);
    const SegmentResults& r = o.r;

    // Nothing above changed the segment; from here nothing fails.
    s.set_real(K::z_i, r.z_i);
    s.set_real(K::z_j, r.z_j);
    // Elevation at j less elevation at i, so a segment from 12 up to 15 gets 3 and one going down
    // gets a negative value.
    s.set_real(K::dh, r.z_j - r.z_i);
    // Inputs are written back as doubles, so a diameter read as the integer 100 is stored as 100.0
    // from now on.
    s.set_real(K::L, o.in.L);
    s.set_real(K::Dmm, o.in.Dmm);
    s.set_real(K::QLs, o.in.QLs);
    s.set_real(K::rho, o.in.rho);
    s.set_real(K::mu, o.in.mu);
    s.set_real(K::epsmm, o.in.epsmm);
    s.set_real(K::v, r.v);
    s.set_real(K::Re, r.Re);
    s.set_real(K::f, r.f);
    s.set_real(K::h_f, r.h_f);
    s.set_real(K::h_static, r.h_static);
    s.set_real(K::h_total, r.h_total);
    s.set_real(K::DP_fric, r.DP_fric);
    s.set_real(K::DP_static, r.DP_static);
    s.set_real(K::DP_total, r.DP_total);
    // Stored fitting records stay as they are; expanded short codes, or an empty list in place
    // of a missing or empty one, are written.
    if (o.expanded)
        s.set(K::manual_fittings, std::move(*o.expanded));
    else if (!o.listed)
        s.set(K::manual_fittings, JsonValue(JsonValue::Array()));
    s.set_real(K::Le_nodes, 0.0);
    s.set_real(K::Le_manual, r.Le_manual);
    s.set_real(K::L_eq, r.L_eq);
    // A size worked out from the diameter is stored too, and the next recomputation reads it
    // instead of working it out again.
    s.set(K::nps, JsonValue(std::move(o.nps)));
}

SegmentResults segment_results_at_flow(const SegmentRecord& s, double QLs,
                                       const NodeElevations& elevations,
                                       const FittingTables& tables, const FrictionRoutine& friction,
                                       FittingsMethod method) {
    // Runs the same steps as recalc_segment with the given flow in place of the stored one, and
    // leaves the segment untouched.
    return compute_outcome(s, &QLs, elevations, tables, friction, method).r;
}

// Reads the segment once so that many flows can be tried on it. A failure is kept and thrown by
// each call of at(), not by the constructor.
SegmentAtFlows::SegmentAtFlows(const SegmentRecord& s, const NodeElevations& elevations,
                               const FittingTables& tables, FittingsMethod method) {
    try {
        ReadSegment read = read_segment(s, nullptr, elevations);
        in_ = read.in;
        fittings_.emplace(*read.manual, read.nps, in_.Dmm / 1000.0, tables, method);
    } catch (...) {
        unread_ = std::current_exception();
    }
}

SegmentResults SegmentAtFlows::at(double QLs, const FrictionRoutine& friction) const {
    if (unread_) std::rethrow_exception(unread_);
    // A copy takes the flow, so calls do not affect one another.
    SegmentInputs in = in_;
    in.QLs = QLs;
    const SegmentFlow flow = segment_flow(in, friction);
    return segment_results(in, flow, fittings_->at(flow.f));
}

SegmentRowValues segment_row_values(const SegmentRecord& s) {
    using K = SegmentKey;
    auto id = [&](K k) {
        if (!s.has(k)) throw Error("missing field \"" + std::string(segment_key_name(k)) + "\"");
        return value_text(s.held(k));
    };
    // The number columns' keys, looked up once.
    static const std::array<SegmentKey, SEGMENT_NUMBER_COLUMNS.size()> keys = [] {
        std::array<SegmentKey, SEGMENT_NUMBER_COLUMNS.size()> out{};
        // Every number column must carry a known segment key, because the result is used without
        // testing it.
        for (size_t c = 0; c < out.size(); ++c)
            out[c] = *segment_key(SEGMENT_NUMBER_COLUMNS[c].key);
        return out;
    }();
    SegmentRowValues row;
    row.i = id(K::i);
    row.j = id(K::j);
    for (size_t c = 0; c < keys.size(); ++c)
        row.numbers[c] = s.real(keys[c]);
    // The typed fittings text, else the text rebuilt from the fitting records.
    const JsonValue& raw = s.held(K::fit_short_raw);
    row.fittings = raw.is_null() ? std::string() : trimmed(value_text(raw));
    // Typed text of nothing but white space is empty after trimming and counts as missing.
    if (row.fittings.empty()) {
        const JsonValue& fits = s.held(K::manual_fittings);
        // Only an empty list gives an empty text directly; an absent or malformed one still goes
        // to the rebuilding routine.
        if (!fits.is_array() || !fits.array().empty())
            row.fittings = _rebuild_short_from_records(to_record(fits));
    }
    return row;
}

std::vector<std::string> segment_cells(const SegmentRecord& s) {
    return segment_row_cells(segment_row_values(s));
}

// The key order counts as well as the values, and so does whether a number was a plain double or
// kept as read.
bool SegmentRecord::operator==(const SegmentRecord& other) const {
    const Kept& a = kept();
    const Kept& b = other.kept();
    if (present_ != other.present_ || as_read_ != other.as_read_ || a.order != b.order)
        return false;
    for (const std::uint16_t slot : a.order) {
        if (slot >= 64) {
            // Foreign keys are numbered one after another from 64, so equal orders mean equally
            // many of them and the index fits both lists.
            if (a.foreign[slot - 64] != b.foreign[slot - 64]) return false;
            continue;
        }
        const auto k = static_cast<SegmentKey>(slot);
        // Just the array entries of keys stored as plain doubles are compared; what lies in the
        // others does not matter.
        if (is_held_kind(k) || (as_read_ & bit(k))) {
            if (!(held(k) == other.held(k))) return false;
        } else if (!(reals_[slot] == other.reals_[slot])) {
            return false;
        }
    }
    return true;
}

SegmentTotals segment_totals(const std::vector<SegmentRecord>& segments, double P_res_bar) {
    using K = SegmentKey;
    SegmentTotals t;
    for (const SegmentRecord& s : segments) {
        // A segment not computed yet lacks these keys and adds nothing to the sums.
        t.h_f += s.real_or_zero(K::h_f);
        t.h_static += s.real_or_zero(K::h_static);
        t.h_total += s.real_or_zero(K::h_total);
        t.DP_fric += s.real_or_zero(K::DP_fric);
        t.DP_static += s.real_or_zero(K::DP_static);
        t.DP_total += s.real_or_zero(K::DP_total);
    }
    t.P_res_bar = P_res_bar;
    t.P_res_Pa = P_res_bar * 100000.0;
    // The residual pressure is added once for the whole list: losses of 150000 Pa and 0.5 bar give
    // 200000 Pa, or 2.0 bar.
    t.grand_total_Pa = t.DP_total + t.P_res_Pa;
    t.grand_total_bar = t.grand_total_Pa / 100000.0;
    return t;
}

// Counts from one for the reader: index 0 from node 3 to node 7 reads "segment 1 (3 -> 7)". A
// missing end shows as "?" instead of throwing, so the label can also name an incomplete segment.
std::string segment_label(size_t index, const SegmentRecord& s) {
    auto id = [&](SegmentKey k) { return s.has(k) ? value_text(s.held(k)) : std::string("?"); };
    return "segment " + std::to_string(index + 1) + " (" + id(SegmentKey::i) + " -> " +
           id(SegmentKey::j) + ")";
}

}  // namespace vantrel
