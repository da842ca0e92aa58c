/*
 * Looks up one pipe size in the catalogue and prints its dimensions as a single line of JSON.
 */
#include <ostream>

#include "cli/commands.h"
#include "core/numtext.h"
#include "core/record.h"
#include "hydraulics/pipe_catalogue.h"

namespace vantrel::cli {

int run_pipe(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(args, {"--nps", "--schedule", "--kind"}, {});
    if (!a.positional.empty()) throw UsageError{"pipe takes no file"};
    const std::string* nps = a.option("--nps");
    const std::string* schedule = a.option("--schedule");
    if (!nps || !schedule) throw UsageError{"pipe needs --nps and --schedule"};
    const std::string kind = a.option("--kind") ? *a.option("--kind") : "steel";
    // The kind is checked here because the lookup below takes everything except "pvc" as steel.
    if (kind != "steel" && kind != "pvc") throw UsageError{"--kind must be steel or pvc"};

    const PipeDimensions d =
        pipe_dimensions(*nps, *schedule, kind == "pvc" ? PipeKind::pvc : PipeKind::steel);
    // The names go through Record so that dump adds the quotes and any escapes JSON needs; the
    // numbers are written bare. The names printed are those the catalogue returned, not the
    // arguments.
    out << "{\"nps\": " << Record(d.nps).dump() << ", \"schedule\": " << Record(d.schedule).dump()
        << ", \"od_mm\": " << plain_text(d.od_mm) << ", \"wall_mm\": " << plain_text(d.wall_mm)
        << ", \"id_mm\": " << plain_text(d.id_mm) << "}\n";
    return 0;
}

}  // namespace vantrel::cli
