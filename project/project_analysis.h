#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "hydraulics/checks.h"
#include "hydraulics/fittings.h"
#include "hydraulics/route.h"
#include "project/project_checks.h"
#include "project/project_state.h"

// What the window shows of a project beyond its table and totals: the route analysis, the
// checks, and the two project settings that steer them.
namespace vantrel {

// The method a project's `fittings_method` member names; absent or unknown texts give the default.
FittingsMethod fittings_method_of(const Record& member);

// The member stored for a method: null (not written) for the default.
Record fittings_method_member(FittingsMethod method);

// The fittings of each segment expanded again by `method`, from its typed codes (or the codes its
// records name) when its records are exactly what an expansion of those codes gave; records the
// program did not make from short codes (or cannot trace back) stay as they are.
Record reexpand_fittings(Record segments, const FittingTables& tables, FittingsMethod method);

// The fluid state of the last fluid, pressure and temperature asked for: a key release asks for
// it several times (the label, the checks after each of the change's signals), and each
// evaluation costs CoolProp several calls.
class FluidStateCache {
  public:
    const FluidStateResult& of(const FluidTexts& frame);

  private:
    std::optional<std::string> key_;
    FluidStateResult last_;
};

// The properties label with the phase CoolProp reports for the frame's state, when it tells one:
// "ρ=998.207 kg/m³,  μ=0.001002 Pa·s,  ε=0.0015 mm,  phase: liquid".
std::string properties_label_text(const PropertyTriple& props, const FluidStateResult& fluid);

// The route (without the system curve) and the checks of the state's recomputed segments.
struct ProjectAnalysis {
    RouteAnalysis route;
    std::vector<CheckWarning> warnings;
};
ProjectAnalysis analyse_project_state(const ProjectState& state, const FittingTables& tables,
                                      FluidStateCache& fluid);

// "Required at source: 1.234 bar (critical path to node 5)", or why the route is not analysed;
// empty without segments.
std::string route_totals_text(const RouteAnalysis& route, const SegmentList& segments);

// "1 warning", "3 warnings"; empty for none.
std::string warnings_count_text(std::size_t count);

// Per segment index: the messages of its warnings, one a line; empty for none.
std::vector<std::string> segment_warning_texts(const std::vector<CheckWarning>& warnings,
                                               std::size_t segment_count);

// Per segment index: whether the segment lies on the critical path.
std::vector<bool> critical_segments(const RouteAnalysis& route, std::size_t segment_count);

// The source node choice: "automatic", then the node ids of the segments, ascending.
inline constexpr const char* AUTOMATIC_SOURCE = "automatic";
std::vector<std::string> route_source_choices(const Record& segments);
std::vector<std::string> route_source_choices(const SegmentList& segments);
// A node id that is an integer, as the choices and the route read it; none for anything else.
std::optional<std::int64_t> integer_id(const JsonValue& id);
// The member a choice stores: null for "automatic", else the node id. Fails for a text that is
// no node id.
Record route_source_member(std::string_view choice);
// The choice that shows a stored member.
std::string route_source_text(const Record& member);

}  // namespace vantrel
