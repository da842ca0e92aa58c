#pragma once

#include <vector>

#include "core/record.h"
#include "hydraulics/checks.h"
#include "hydraulics/fluid.h"
#include "project/fluid_frame.h"
#include "project/segment_record.h"

namespace vantrel {

// The fluid state at the frame's fluid, pressure and temperature; fails when the texts do not
// read or CoolProp cannot tell the phase.
FluidState fluid_state_of(const FluidTexts& frame);

// The phase label ("liquid", "gas", ...) at the frame's state; empty when it cannot be told.
std::string phase_label_of(const FluidTexts& frame);

// The fluid state, or why it cannot be evaluated; never fails.
struct FluidStateResult {
    FluidState state;
    std::string failure;  // empty when `state` holds
};
FluidStateResult evaluate_fluid_state(const FluidTexts& frame);

// The warnings for computed segments at the frame's fluid state and residual pressure. When the
// state cannot be evaluated, the one warning "phase" says so and the checks that depend on the
// phase are left out.
std::vector<CheckWarning> project_checks(const Record& segments, const FluidTexts& frame,
                                         const RouteFigures& route = {});

// The same with the fluid state already evaluated.
std::vector<CheckWarning> project_checks(const Record& segments, const FluidStateResult& fluid,
                                         double P_res_bar, const RouteFigures& route = {});

std::vector<CheckWarning> project_checks(const std::vector<SegmentRecord>& segments,
                                         const FluidTexts& frame, const RouteFigures& route = {});
std::vector<CheckWarning> project_checks(const std::vector<SegmentRecord>& segments,
                                         const FluidStateResult& fluid, double P_res_bar,
                                         const RouteFigures& route = {});

// What the checks read of a segment, and of each segment.
CheckSegment check_segment_of(const SegmentRecord& segment);
std::vector<CheckSegment> check_segments(const std::vector<SegmentRecord>& segments);
// The checks of what check_segments read, for a caller that reads it while the fluid's state is
// still being evaluated.
std::vector<CheckWarning> project_checks(const std::vector<CheckSegment>& segments,
                                         const FluidStateResult& fluid, double P_res_bar,
                                         const RouteFigures& route = {});

// {"segment": index from 0 or null, "i", "j", "code", "message"}
Record warning_record(const CheckWarning& w);

// "segment 1 (1 -> 2) velocity_high: ..." or "route compressible: ..."
std::string warning_line(const CheckWarning& w);

}  // namespace vantrel
