#include "hydraulics/segment.h"

#include <cmath>

#include "hydraulics/error.h"
#include "hydraulics/numtext.h"

namespace vantrel {

namespace {

constexpr double kGravity = 9.80665;
constexpr double kLaminarLimit = 2300.0;

// Laminar below 2300, Swamee-Jain from there; used when the routine fails.
double fallback_friction(double Re, double D, double eps) {
    if (Re <= 0.0) return 0.0;
    if (Re < kLaminarLimit) return 64.0 / Re;
    const double arg = eps / (3.7 * D) + 5.74 / std::pow(Re, 0.9);
    if (!(arg > 0.0)) throw Error("Friction factor cannot be computed: check the pipe roughness.");
    const double lg = std::log10(arg);
    if (lg == 0.0) throw Error("Friction factor cannot be computed: check the pipe roughness.");
    return 0.25 / (lg * lg);
}

double friction_factor(const FrictionRoutine& routine, double Re, double D, double eps) {
    try {
        const double f = routine(Re, eps / D);
        if (std::isfinite(f)) return f;
    } catch (...) {
        // Any failure of the routine sends the computation to the fallback.
    }
    return fallback_friction(Re, D, eps);
}

bool has_code_key(const Record& manual) {
    return manual.is_array() && !manual.empty() && manual.front().is_object() &&
           manual.front().contains("code");
}

}  // namespace

void NodeElevations::set(std::int64_t node, double z) {
    const auto it = index_.find(node);
    if (it != index_.end()) {
        entries_[it->second].second = z;
        return;
    }
    index_.emplace(node, entries_.size());
    entries_.emplace_back(node, z);
}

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
        if (node_id.is_number_unsigned() &&
            node_id.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return 0.0;
        id = node_id.get<std::int64_t>();
    } else {
        const double v = node_id.get<double>();
        if (v != std::trunc(v) || std::fabs(v) >= 9.2e18) return 0.0;
        id = static_cast<std::int64_t>(v);
    }
    const double* z = elevations.find(id);
    return z ? *z : 0.0;
}

const std::vector<std::string> SEGMENT_KEYS = {
    "i",        "j",         "z_i",     "z_j",     "dh",        "L",        "Dmm",
    "QLs",      "rho",       "mu",      "epsmm",   "v",         "Re",       "f",
    "h_f",      "h_static",  "h_total", "DP_fric", "DP_static", "DP_total", "manual_fittings",
    "Le_nodes", "Le_manual", "L_eq",    "nps",
};

Record _compute_segment(const Record& i, const Record& j, double L, double Dmm, double QLs,
                        double rho, double mu, double epsmm, const Record& manual,
                        std::string_view nps_in, const NodeElevations& elevations,
                        const FittingTables& tables, const FrictionRoutine& friction) {
    if (i == j) throw Error("Start and End nodes must be different.");
    if (L <= 0 || Dmm <= 0 || rho <= 0 || mu <= 0)
        throw Error("Invalid inputs: L, Dmm, rho, mu must be > 0.");

    const double D = Dmm / 1000.0;
    const double A = 0.7853981633974483 * D * D;
    const double Q = QLs / 1000.0;
    const double v = Q / A;
    const double Re = rho * v * D / mu;

    Record fittings = Record::array();
    double Le_manual = 0.0;
    if (manual.is_array() && !manual.empty()) {
        fittings =
            has_code_key(manual) ? _expand_manual_short_codes(tables, manual, nps_in) : manual;
        Le_manual = _equiv_length_from_fittings(fittings, D);
    } else if (!manual.is_null() && !manual.is_array()) {
        throw Error("\"manual_fittings\" is not a list");
    }
    const double L_eq = L + Le_manual;

    const double eps = epsmm / 1000.0;
    const double f = friction_factor(friction, Re, D, eps);
    const double h_f = f * (L_eq / D) * v * v / (2.0 * kGravity);

    const double z_i = elevation_of(elevations, i);
    const double z_j = elevation_of(elevations, j);
    const double h_static = z_j - z_i;
    const double h_total = h_f + h_static;
    const double DP_fric = rho * kGravity * h_f;
    const double DP_static = rho * kGravity * h_static;
    const double DP_total = DP_fric + DP_static;

    // A project file cannot hold inf or NaN: refuse them here rather than write a broken file.
    for (double x :
         {L, Dmm, QLs, rho, mu, epsmm, v, Re, f, h_f, h_total, DP_total, L_eq, z_i, z_j, DP_static})
        if (!std::isfinite(x))
            throw Error("The segment's inputs give a result that is not a finite number.");

    return Record{{"i", i},
                  {"j", j},
                  {"z_i", z_i},
                  {"z_j", z_j},
                  {"dh", z_j - z_i},
                  {"L", L},
                  {"Dmm", Dmm},
                  {"QLs", QLs},
                  {"rho", rho},
                  {"mu", mu},
                  {"epsmm", epsmm},
                  {"v", v},
                  {"Re", Re},
                  {"f", f},
                  {"h_f", h_f},
                  {"h_static", h_static},
                  {"h_total", h_total},
                  {"DP_fric", DP_fric},
                  {"DP_static", DP_static},
                  {"DP_total", DP_total},
                  {"manual_fittings", std::move(fittings)},
                  {"Le_nodes", 0.0},
                  {"Le_manual", Le_manual},
                  {"L_eq", L_eq},
                  {"nps", std::string(nps_in)}};
}

void _recalc_segment_inplace(Record& s, const NodeElevations& elevations,
                             const FittingTables& tables, const FrictionRoutine& friction) {
    if (!s.is_object()) throw Error("a segment entry is not a record");
    for (const char* key : {"i", "j"})
        if (!s.contains(key)) throw Error("missing field \"" + std::string(key) + "\"");
    const double L = real_field(s, "L");
    const double Dmm = real_field(s, "Dmm");
    const double QLs = real_field(s, "QLs");
    const double rho = real_field(s, "rho");
    const double mu = real_field(s, "mu");
    const double epsmm = real_field(s, "epsmm");
    const auto stored_nps = s.find("nps");
    std::string nps = stored_nps == s.end() ? std::string() : value_text(*stored_nps);
    if (nps.empty()) nps = _nps_from_dmm(Dmm);
    const auto fit = s.find("manual_fittings");
    const Record fittings = fit == s.end() ? Record::array() : *fit;

    Record fresh = _compute_segment(s["i"], s["j"], L, Dmm, QLs, rho, mu, epsmm, fittings, nps,
                                    elevations, tables, friction);
    for (auto& [key, value] : fresh.items())
        s[key] = std::move(value);
}

double residual_pressure_bar(std::string_view text) {
    try {
        return trimmed(text).empty() ? 0.0 : read_real(text);
    } catch (const Error&) {
        return 0.0;
    }
}

SegmentTotals segment_totals(const Record& segments, double P_res_bar) {
    SegmentTotals t;
    auto field = [](const Record& rec, const char* key) {
        return rec.is_object() && rec.contains(key) ? real_field(rec, key) : 0.0;
    };
    if (segments.is_array()) {
        for (const Record& s : segments) {
            t.DP_fric += field(s, "DP_fric");
            t.DP_static += field(s, "DP_static");
            t.DP_total += field(s, "DP_total");
            t.h_f += field(s, "h_f");
            t.h_static += field(s, "h_static");
            t.h_total += field(s, "h_total");
        }
    }
    t.P_res_bar = P_res_bar;
    t.P_res_Pa = P_res_bar * 100000.0;
    t.grand_total_Pa = t.DP_total + t.P_res_Pa;
    t.grand_total_bar = t.grand_total_Pa / 100000.0;
    return t;
}

}  // namespace vantrel
