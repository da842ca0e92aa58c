#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/record.h"
#include "hydraulics/fittings.h"
#include "hydraulics/friction.h"

namespace vantrel {

// Node id -> elevation in m, kept in insertion order (the project file writes it in that order).
class NodeElevations {
  public:
    void set(std::int64_t node, double z);
    // Room for this many nodes, for a reader that knows how many come.
    void reserve(size_t nodes);
    const double* find(std::int64_t node) const;
    void clear();
    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<std::int64_t, double>>& entries() const { return entries_; }
    bool operator==(const NodeElevations& other) const { return entries_ == other.entries_; }

  private:
    std::vector<std::pair<std::int64_t, double>> entries_;
    std::unordered_map<std::int64_t, size_t> index_;
};

// The elevation of a node id as stored in a segment record (0.0 when none is known).
double elevation_of(const NodeElevations& elevations, const Record& node_id);

// The keys a computation writes, in record order.
extern const std::vector<std::string> SEGMENT_KEYS;

// The numbers of one segment's computation, for callers that hold typed inputs.
struct SegmentInputs {
    double L, Dmm, QLs, rho, mu, epsmm;
    double z_i, z_j;  // elevations of the start and end nodes
};
struct SegmentResults {
    double z_i, z_j, v, Re, f, h_f, h_static, h_total, DP_fric, DP_static, DP_total;
    double Le_manual, L_eq;
};

// Fails with the user-facing message for equal nodes, a non-positive L, Dmm, rho or mu, or a
// roughness that is negative or at or above D/3.7.
void check_segment_inputs(bool same_nodes, double L, double Dmm, double rho, double mu,
                          double epsmm);

// Velocity from the magnitude of the flow, Reynolds number and friction factor; the fittings'
// "K" records need f before their equivalent length is known.
struct SegmentFlow {
    double v, Re, f;
};
SegmentFlow segment_flow(const SegmentInputs& in,
                         const FrictionRoutine& friction = darcy_friction_factor);

// The results from checked inputs, their flow and the fittings' equivalent length; a negative
// flow gives a negative friction head. Fails when one is not finite.
SegmentResults segment_results(const SegmentInputs& in, const SegmentFlow& flow, double Le_manual);

// One segment from its inputs. `manual` is null, an empty list, short-code entries (expanded
// for `nps_in` by `method`) or fitting records (used as they are). Fails with the user-facing
// message. A negative flow runs against the segment's direction: its friction head is negative.
Record _compute_segment(const Record& i, const Record& j, double L, double Dmm, double QLs,
                        double rho, double mu, double epsmm, const Record& manual,
                        std::string_view nps_in, const NodeElevations& elevations,
                        const FittingTables& tables,
                        const FrictionRoutine& friction = darcy_friction_factor,
                        FittingsMethod method = FittingsMethod::equivalent_length);

// Recomputes a stored record from its own inputs; keys keep their places, foreign keys stay.
// On failure the record is left exactly as it was.
void _recalc_segment_inplace(Record& s, const NodeElevations& elevations,
                             const FittingTables& tables,
                             const FrictionRoutine& friction = darcy_friction_factor,
                             FittingsMethod method = FittingsMethod::equivalent_length);

struct SegmentTotals {
    double DP_fric = 0.0, DP_static = 0.0, DP_total = 0.0;
    double h_f = 0.0, h_static = 0.0, h_total = 0.0;
    double P_res_bar = 0.0, P_res_Pa = 0.0;
    double grand_total_Pa = 0.0, grand_total_bar = 0.0;
};

// The residual-pressure entry's text in bar: empty or unreadable text counts as 0.0.
double residual_pressure_bar(std::string_view text);

// Sums over the records (an absent field counts as 0.0) plus the residual pressure.
SegmentTotals segment_totals(const Record& segments, double P_res_bar);

}  // namespace vantrel
