#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Steel pipe by ASME B36.10M (carbon steel) and B36.19M (stainless, schedules with "S"), PVC pipe
// by ASTM D1785, as python3-fluids tabulates them.
enum class PipeKind { steel, pvc };

struct PipeDimensions {
    std::string nps;       // "1/8", "1 1/4", "24"
    std::string schedule;  // "40", "STD", "10S"
    double od_mm = 0.0;
    double wall_mm = 0.0;
    double id_mm = 0.0;
};

// The schedules of a kind, in the catalogue's order.
std::vector<std::string> pipe_schedules(PipeKind kind);

// The NPS labels of a kind, ascending.
std::vector<std::string> pipe_sizes(PipeKind kind);

// The schedules that define an NPS, in the catalogue's order (empty for an unknown NPS).
std::vector<std::string> pipe_schedules_for(PipeKind kind, std::string_view nps);

// One size. The NPS may be written "1 1/4", "1-1/4" or "1.25"; the schedule in any case ("std",
// "40s"). Fails with "NPS 1/8 has no schedule 160" for a pair the standard does not define, and
// names the known values for an NPS or schedule the catalogue does not hold.
PipeDimensions pipe_dimensions(std::string_view nps, std::string_view schedule,
                               PipeKind kind = PipeKind::steel);

}  // namespace vantrel
