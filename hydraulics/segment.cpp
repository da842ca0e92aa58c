/*
 * Computes velocity, friction, heads and pressure drops of a pipe segment, and sums stored
 * segments into totals. Inputs pass through check_segment_inputs, segment_flow and segment_results
 * in that order; the fittings come between the last two, because their equivalent length depends
 * on the friction factor. Two record functions wrap this chain: one builds a new record, the other
 * reads a stored record's inputs and writes the results back into it. Elevations come from
 * NodeElevations, a list in insertion order with a hash index beside it.
 */
#include "hydraulics/segment.h"

#include <cmath>

#include "core/error.h"
#include "core/numtext.h"

namespace vantrel {

namespace {

constexpr double kGravity = 9.80665;
constexpr double kLaminarLimit = 2300.0;

// Laminar below 2300, Swamee-Jain from there; used when the routine fails.
double fallback_friction(double Re, double D, double eps) {
    // No flow means v = 0, so a factor of 0 leaves the head at 0 and keeps 64 / Re from dividing
    // by zero.
    if (Re <= 0.0) return 0.0;
    if (Re < kLaminarLimit) return 64.0 / Re;
    // For a smooth pipe at Re = 100000 the argument is about 0.00018, its logarithm about -3.74
    // and the factor about 0.0179.
    const double arg = eps / (3.7 * D) + 5.74 / std::pow(Re, 0.9);
    // Written as a negation so that NaN is refused too.
    if (!(arg > 0.0)) throw Error("Friction factor cannot be computed: check the pipe roughness.");
    const double lg = std::log10(arg);
    if (lg == 0.0) throw Error("Friction factor cannot be computed: check the pipe roughness.");
    return 0.25 / (lg * lg);
}

// Tries the routine first and the fallback second. `D` and `eps` must share one unit, since the
// routine gets their ratio; a result that is not finite counts as a failure, just as an exception
// does.
double friction_factor(const FrictionRoutine& routine, double Re, double D, double eps) {
    using Plain = double (*)(double, double);
    // darcy_friction_factor itself is recognised by its function pointer and goes through the
    // variant that reports failure in its result, which spares a throw and catch. Other callables
    // take the path below.
    if (const Plain* plain = routine.target<Plain>(); plain && *plain == &darcy_friction_factor) {
        const double f = darcy_friction_factor_or_nan(Re, eps / D);
        return std::isfinite(f) ? f : fallback_friction(Re, D, eps);
    }
    try {
        const double f = routine(Re, eps / D);
        if (std::isfinite(f)) return f;
    } catch (...) {
        // Any failure of the routine sends the computation to the fallback.
    }
    return fallback_friction(Re, D, eps);
}

// Only the first entry is looked at, and it decides for the whole list.
bool has_code_key(const Record& manual) {
    return manual.is_array() && !manual.empty() && manual.front().is_object() &&
           manual.front().contains("code");
}

}  // namespace

// A node already known keeps its place and only its elevation changes, so the positions held in
// `index_` stay valid.
void NodeElevations::set(std::int64_t node, double z) {
    const auto it = index_.find(node);
    if (it != index_.end()) {
        entries_[it->second].second = z;
        return;
    }
    index_.emplace(node, entries_.size());
    entries_.emplace_back(node, z);
}

void NodeElevations::reserve(size_t nodes) {
    entries_.reserve(nodes);
    index_.reserve(nodes);
}

// The pointer leads into `entries_`: setting a new node later may move the storage, and clear ends
// it.
const double* NodeElevations::find(std::int64_t node) const {
    const auto it = index_.find(node);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void NodeElevations::clear() {
    entries_.clear();
    index_.clear();
}

double elevation_of(const NodeElevations& elevations, const Record& node_id) {
    if (!node_id.is_number()) return 0.0;
    std::int64_t id = 0;
    if (node_id.is_number_integer()) {
        // Above INT64_MAX the conversion would wrap to a negative id and could find a different
        // node.
        if (node_id.is_number_unsigned() &&
            node_id.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return 0.0;
        id = node_id.get<std::int64_t>();
    } else {
        const double v = node_id.get<double>();
        // A whole real such as 3.0 finds node 3, while 3.5 gives 0.0. NaN is caught by the first
        // test because it equals nothing, and the bound, just below 2^63, keeps the cast in range.
        if (v != std::trunc(v) || std::fabs(v) >= 9.2e18) return 0.0;
        id = static_cast<std::int64_t>(v);
    }
    const double* z = elevations.find(id);
    return z ? *z : 0.0;
}

// write_record puts its fields in this order, so a change to one needs the same change in the
// other.
const std::vector<std::string> SEGMENT_KEYS = {
    "i",        "j",         "z_i",     "z_j",     "dh",        "L",        "Dmm",
    "QLs",      "rho",       "mu",      "epsmm",   "v",         "Re",       "f",
    "h_f",      "h_static",  "h_total", "DP_fric", "DP_static", "DP_total", "manual_fittings",
    "Le_nodes", "Le_manual", "L_eq",    "nps",
};

// NaN passes these comparisons, since each is false for it; the finite check in segment_results
// looks at the inputs again.
void check_segment_inputs(bool same_nodes, double L, double Dmm, double rho, double mu,
                          double epsmm) {
    if (same_nodes) throw Error("Start and End nodes must be different.");
    if (L <= 0 || Dmm <= 0 || rho <= 0 || mu <= 0)
        throw Error("Invalid inputs: L, Dmm, rho, mu must be > 0.");
    // A negative roughness would give less friction than a smooth pipe; from D/3.7 up the
    // Colebrook equation has no solution and the fallback gives factors in the millions.
    if (epsmm < 0)
        throw Error("Invalid roughness: ε = " + plain_text(epsmm) + " mm must not be negative.");
    if (epsmm >= Dmm / 3.7)
        throw Error("Invalid roughness: ε = " + plain_text(epsmm) + " mm is not below D/3.7 = " +
                    plain_text(Dmm / 3.7) + " mm; no pipe is that rough.");
}

SegmentFlow segment_flow(const SegmentInputs& in, const FrictionRoutine& friction) {
    SegmentFlow r;
    const double D = in.Dmm / 1000.0;
    // The factor is π/4. With Dmm = 100 and QLs = 10 the area is 0.007854 m² and the velocity
    // about 1.273 m/s; rho = 1000 and mu = 0.001 then make Re about 127300.
    const double A = 0.7853981633974483 * D * D;
    // A segment drawn against the flow holds a negative flow: the magnitude drives velocity and
    // friction, the sign gives the friction head its direction.
    r.v = std::fabs(in.QLs) / 1000.0 / A;
    r.Re = in.rho * r.v * D / in.mu;
    r.f = friction_factor(friction, r.Re, D, in.epsmm / 1000.0);
    return r;
}

SegmentResults segment_results(const SegmentInputs& in, const SegmentFlow& flow, double Le_manual) {
    SegmentResults r;
    const double D = in.Dmm / 1000.0;
    // The square of the velocity has no sign, so the flow's sign has to come back here. Zero flow
    // counts as forward and gives zero head anyway.
    const double direction = in.QLs < 0 ? -1.0 : 1.0;
    r.v = flow.v;
    r.Re = flow.Re;
    r.Le_manual = Le_manual;
    r.L_eq = in.L + Le_manual;
    r.f = flow.f;
    // Darcy-Weisbach over pipe and fittings together: f = 0.02, L_eq = 50, D = 0.1 and v = 2 give
    // about 2.04 m, or -2.04 m when QLs is negative.
    r.h_f = direction * r.f * (r.L_eq / D) * r.v * r.v / (2.0 * kGravity);
    r.z_i = in.z_i;
    r.z_j = in.z_j;
    // Positive when the segment climbs from i to j, whichever way the flow runs: z_i = 5 and z_j =
    // 8 give 3 m.
    r.h_static = r.z_j - r.z_i;
    r.h_total = r.h_f + r.h_static;
    r.DP_fric = in.rho * kGravity * r.h_f;
    r.DP_static = in.rho * kGravity * r.h_static;
    // A DP_fric that is not finite carries over into this sum, so the check below covers it
    // without listing it.
    r.DP_total = r.DP_fric + r.DP_static;

    // A project file cannot hold inf or NaN: refuse them here rather than write a broken file.
    for (double x : {in.L, in.Dmm, in.QLs, in.rho, in.mu, in.epsmm, r.v, r.Re, r.f, r.h_f,
                     r.h_total, r.DP_total, r.DP_static, r.L_eq, r.z_i, r.z_j})
        if (!std::isfinite(x))
            throw Error("The segment's inputs give a result that is not a finite number.");
    return r;
}

namespace {

// What a computation yields besides its inputs; the fittings only when they were expanded.
struct SegmentResult {
    double z_i, z_j, v, Re, f, h_f, h_static, h_total, DP_fric, DP_static, DP_total;
    double Le_manual, L_eq;
    bool expanded = false;
    Record fittings;  // expanded records, or null
};

// The order matters: inputs are checked first, the friction factor is known before the fittings
// become a length, and that length is known before the heads. Nothing passed in is changed.
SegmentResult compute(const Record& i, const Record& j, double L, double Dmm, double QLs,
                      double rho, double mu, double epsmm, const Record& manual,
                      std::string_view nps_in, const NodeElevations& elevations,
                      const FittingTables& tables, const FrictionRoutine& friction,
                      FittingsMethod method) {
    check_segment_inputs(i == j, L, Dmm, rho, mu, epsmm);
    SegmentResult r;
    const double D = Dmm / 1000.0;
    const SegmentInputs in{
        L, Dmm, QLs, rho, mu, epsmm, elevation_of(elevations, i), elevation_of(elevations, j)};
    const SegmentFlow flow = segment_flow(in, friction);
    r.Le_manual = 0.0;
    if (manual.is_array() && !manual.empty()) {
        if (has_code_key(manual)) {
            r.fittings = _expand_manual_short_codes(tables, manual, nps_in, method);
            r.expanded = true;
        }
        r.Le_manual = _equiv_length_from_fittings(r.expanded ? r.fittings : manual, D, flow.f);
    } else if (!manual.is_null() && !manual.is_array()) {
        // Null and an empty list both mean no fittings and leave Le_manual at 0.0; an object, text
        // or number ends here.
        throw Error("\"manual_fittings\" is not a list");
    }
    const SegmentResults n = segment_results(in, flow, r.Le_manual);
    r.z_i = n.z_i;
    r.z_j = n.z_j;
    r.v = n.v;
    r.Re = n.Re;
    r.f = n.f;
    r.h_f = n.h_f;
    r.h_static = n.h_static;
    r.h_total = n.h_total;
    r.DP_fric = n.DP_fric;
    r.DP_static = n.DP_static;
    r.DP_total = n.DP_total;
    r.L_eq = n.L_eq;
    return r;
}

// Writes the record's fields in their order. A key the record holds keeps its place; keys are
// nearly always already in this order, so the search starts after the previous one.
class FieldWriter {
  public:
    explicit FieldWriter(Record& rec) : obj_(rec.get_ref<Record::object_t&>()) {}

    // Searches in a circle from `hint_`: with five fields and a hint of 3 it tries 3, 4, 0, 1, 2.
    // Keys written in record order are thus found at the first try, and an empty record skips the
    // loop and its modulo.
    void put(const char* key, Record value) {
        const size_t n = obj_.size();
        for (size_t k = 0; k < n; ++k) {
            auto it = obj_.begin() + static_cast<std::ptrdiff_t>((hint_ + k) % n);
            if (it->first == key) {
                it->second = std::move(value);
                hint_ = static_cast<size_t>(it - obj_.begin()) + 1;
                return;
            }
        }
        obj_.emplace(key, std::move(value));
        hint_ = obj_.size();
    }

  private:
    Record::object_t& obj_;
    size_t hint_ = 0;
};

// `i` and `j` must not refer into `rec`, whose fields are overwritten one after another here. A
// null `fittings` leaves the record's own list as it is.
void write_record(Record& rec, const Record& i, const Record& j, double L, double Dmm, double QLs,
                  double rho, double mu, double epsmm, const SegmentResult& r,
                  const Record* fittings, std::string_view nps) {
    FieldWriter w(rec);
    w.put("i", i);
    w.put("j", j);
    w.put("z_i", r.z_i);
    w.put("z_j", r.z_j);
    w.put("dh", r.z_j - r.z_i);
    w.put("L", L);
    w.put("Dmm", Dmm);
    w.put("QLs", QLs);
    w.put("rho", rho);
    w.put("mu", mu);
    w.put("epsmm", epsmm);
    w.put("v", r.v);
    w.put("Re", r.Re);
    w.put("f", r.f);
    w.put("h_f", r.h_f);
    w.put("h_static", r.h_static);
    w.put("h_total", r.h_total);
    w.put("DP_fric", r.DP_fric);
    w.put("DP_static", r.DP_static);
    w.put("DP_total", r.DP_total);
    if (fittings) w.put("manual_fittings", *fittings);
    w.put("Le_nodes", 0.0);
    w.put("Le_manual", r.Le_manual);
    w.put("L_eq", r.L_eq);
    w.put("nps", std::string(nps));
}

}  // namespace

Record _compute_segment(const Record& i, const Record& j, double L, double Dmm, double QLs,
                        double rho, double mu, double epsmm, const Record& manual,
                        std::string_view nps_in, const NodeElevations& elevations,
                        const FittingTables& tables, const FrictionRoutine& friction,
                        FittingsMethod method) {
    const SegmentResult r = compute(i, j, L, Dmm, QLs, rho, mu, epsmm, manual, nps_in, elevations,
                                    tables, friction, method);
    const Record none = Record::array();
    const Record& fittings = r.expanded                             ? r.fittings
                             : manual.is_array() && !manual.empty() ? manual
                                                                    : none;
    Record rec = Record::object();
    write_record(rec, i, j, L, Dmm, QLs, rho, mu, epsmm, r, &fittings, nps_in);
    return rec;
}

// Reads the inputs and computes the whole result before the first write, so that a failure on the
// way finds the record unchanged.
void _recalc_segment_inplace(Record& s, const NodeElevations& elevations,
                             const FittingTables& tables, const FrictionRoutine& friction,
                             FittingsMethod method) {
    if (!s.is_object()) throw Error("a segment entry is not a record");
    const auto i = s.find("i"), j = s.find("j");
    if (i == s.end()) throw Error("missing field \"i\"");
    if (j == s.end()) throw Error("missing field \"j\"");
    FieldCursor fields(s);
    const double L = fields.real("L");
    const double Dmm = fields.real("Dmm");
    const double QLs = fields.real("QLs");
    const double rho = fields.real("rho");
    const double mu = fields.real("mu");
    const double epsmm = fields.real("epsmm");
    const auto stored_nps = s.find("nps");
    std::string nps = stored_nps == s.end() ? std::string() : value_text(*stored_nps);
    // An absent or empty size is derived from the diameter, used to expand short codes and then
    // stored.
    if (nps.empty()) nps = _nps_from_dmm(Dmm);
    static const Record none;
    const auto stored_fits = s.find("manual_fittings");
    const Record& manual = stored_fits == s.end() ? none : *stored_fits;

    SegmentResult r = compute(*i, *j, L, Dmm, QLs, rho, mu, epsmm, manual, nps, elevations, tables,
                              friction, method);
    // Stored fitting records stay as they are; only expanded short codes or a missing or empty
    // list are written.
    const Record empty = Record::array();
    const Record* fittings = r.expanded                             ? &r.fittings
                             : manual.is_array() && !manual.empty() ? nullptr
                                                                    : &empty;
    // Copies, because `i` and `j` point into `s`: writing overwrites those fields, and adding a
    // missing key may move the storage.
    const Record ids[2] = {*i, *j};
    write_record(s, ids[0], ids[1], L, Dmm, QLs, rho, mu, epsmm, r, fittings, nps);
}

double residual_pressure_bar(std::string_view text) {
    try {
        return trimmed(text).empty() ? 0.0 : read_finite(text, "P_res_bar is invalid");
    } catch (const Error&) {
        return 0.0;
    }
}

// Adds up the stored results without recomputing them, so the records must be up to date. Anything
// but a list leaves the sums at zero and the total at the residual pressure.
SegmentTotals segment_totals(const Record& segments, double P_res_bar) {
    SegmentTotals t;
    if (segments.is_array()) {
        for (const Record& s : segments) {
            FieldCursor fields(s);
            auto field = [&](const char* key) {
                const Record* v = fields.find(key);
                return v ? to_real(*v, key) : 0.0;
            };
            t.h_f += field("h_f");
            t.h_static += field("h_static");
            t.h_total += field("h_total");
            t.DP_fric += field("DP_fric");
            t.DP_static += field("DP_static");
            t.DP_total += field("DP_total");
        }
    }
    t.P_res_bar = P_res_bar;
    t.P_res_Pa = P_res_bar * 100000.0;
    // A DP_total of 50000 Pa and a residual pressure of 1.5 bar give 200000 Pa, or 2 bar.
    t.grand_total_Pa = t.DP_total + t.P_res_Pa;
    t.grand_total_bar = t.grand_total_Pa / 100000.0;
    return t;
}

}  // namespace vantrel
