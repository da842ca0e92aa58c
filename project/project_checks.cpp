/*
 * Turns the frame's fluid texts into a fluid state and runs the hydraulic checks on computed
 * segments against it. Overloads that take texts first evaluate the state, and those that take
 * segment records first reduce them to the few fields the checks read. Every path ends in
 * run_checks followed by with_failure, so a state that could not be evaluated shows up as one more
 * warning instead of an exception. The last two functions give a warning its stored and its
 * printed form.
 */
#include "project/project_checks.h"

#include "core/error.h"
#include "core/numtext.h"
#include "hydraulics/segment.h"

namespace vantrel {

// A blank fluid name stands for Water. Pressure goes from kPa to Pa and temperature from °C to K:
// "101.325" and "20" become 101325 Pa and 293.15 K.
FluidState fluid_state_of(const FluidTexts& frame) {
    std::string fluid = trimmed(frame.fluid);
    if (fluid.empty()) fluid = "Water";
    const double P_Pa = read_real(frame.P_kPa) * 1000.0;
    const double T_K = read_real(frame.T_C) + 273.15;
    return fluid_state(fluid, T_K, P_Pa);
}

std::string phase_label_of(const FluidTexts& frame) {
    try {
        return phase_label(fluid_state_of(frame).phase);
    } catch (const std::exception&) {
        return {};
    }
}

FluidStateResult evaluate_fluid_state(const FluidTexts& frame) {
    FluidStateResult r;
    try {
        r.state = fluid_state_of(frame);
    } catch (const std::exception& e) {
        r.failure = e.what();
        // The throw came before the assignment, so the other members of the state keep their
        // initial values; callers must look at failure before using them.
        r.state.phase = "unknown";
    }
    return r;
}

namespace {

// The extra warning goes after those of run_checks and names no segment or nodes, so warning_line
// prints it as a "route" line.
std::vector<CheckWarning> with_failure(std::vector<CheckWarning> out,
                                       const FluidStateResult& fluid) {
    if (!fluid.failure.empty())
        out.push_back({std::nullopt, Record(), Record(), "phase",
                       "The fluid's phase cannot be told (" + fluid.failure +
                           "): the velocity, compressibility and vapour-pressure checks are left "
                           "out."});
    return out;
}

// A stored double is returned directly, and other numbers, such as integers, are converted through
// a record. Null or text gives no value rather than zero, so a missing figure cannot pass for a
// computed one.
std::optional<double> number_of(const SegmentRecord& s, SegmentKey k) {
    const JsonValue v = s.value(k);
    if (const auto* d = std::get_if<double>(&v.storage())) return *d;
    if (!v.is_number()) return std::nullopt;
    return to_record(v).get<double>();
}

}  // namespace

std::vector<CheckWarning> project_checks(const Record& segments, const FluidStateResult& fluid,
                                         double P_res_bar, const RouteFigures& route) {
    return with_failure(run_checks(segments, fluid.state, P_res_bar, route), fluid);
}

// Only a failure of the fluid state becomes a warning; an exception from reading the residual
// pressure reaches the caller.
std::vector<CheckWarning> project_checks(const Record& segments, const FluidTexts& frame,
                                         const RouteFigures& route) {
    return project_checks(segments, evaluate_fluid_state(frame),
                          residual_pressure_bar(frame.P_res_bar), route);
}

CheckSegment check_segment_of(const SegmentRecord& s) {
    CheckSegment c;
    c.i = to_record(s.held(SegmentKey::i));
    c.j = to_record(s.held(SegmentKey::j));
    c.v = number_of(s, SegmentKey::v);
    c.Re = number_of(s, SegmentKey::Re);
    c.DP_fric = number_of(s, SegmentKey::DP_fric);
    return c;
}

// Keeps one entry per segment in the same order, so a position here is also the segment's index.
std::vector<CheckSegment> check_segments(const std::vector<SegmentRecord>& segments) {
    std::vector<CheckSegment> out;
    out.reserve(segments.size());
    for (const SegmentRecord& s : segments)
        out.push_back(check_segment_of(s));
    return out;
}

std::vector<CheckWarning> project_checks(const std::vector<CheckSegment>& segments,
                                         const FluidStateResult& fluid, double P_res_bar,
                                         const RouteFigures& route) {
    return with_failure(run_checks(segments, fluid.state, P_res_bar, route), fluid);
}

std::vector<CheckWarning> project_checks(const std::vector<SegmentRecord>& segments,
                                         const FluidStateResult& fluid, double P_res_bar,
                                         const RouteFigures& route) {
    return project_checks(check_segments(segments), fluid, P_res_bar, route);
}

std::vector<CheckWarning> project_checks(const std::vector<SegmentRecord>& segments,
                                         const FluidTexts& frame, const RouteFigures& route) {
    return project_checks(segments, evaluate_fluid_state(frame),
                          residual_pressure_bar(frame.P_res_bar), route);
}

Record warning_record(const CheckWarning& w) {
    return Record{{"segment", w.segment ? Record(*w.segment) : Record()},
                  {"i", w.i},
                  {"j", w.j},
                  {"code", w.code},
                  {"message", w.message}};
}

std::string warning_line(const CheckWarning& w) {
    // The stored index counts from 0, the text from 1: index 4 between nodes 7 and 9 reads
    // "segment 5 (7 -> 9)".
    const std::string where = w.segment ? "segment " + std::to_string(*w.segment + 1) + " (" +
                                              value_text(w.i) + " -> " + value_text(w.j) + ")"
                                        : std::string("route");
    return where + " " + w.code + ": " + w.message;
}

}  // namespace vantrel
