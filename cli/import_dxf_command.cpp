#include <algorithm>
#include <cmath>
#include <ostream>

#include "cli/commands.h"
#include "drawing/dxf_import.h"
#include "drawing/dxf_project.h"
#include "hydraulics/error.h"
#include "hydraulics/fittings.h"
#include "hydraulics/fluid.h"
#include "hydraulics/numtext.h"
#include "project/project_file.h"

namespace vantrel::cli {

namespace {

std::vector<std::string> layer_list(const std::string& text) {
    std::vector<std::string> layers;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string name = trimmed(std::string_view(text).substr(start, comma - start));
        if (!name.empty()) layers.push_back(name);
        start = comma + 1;
    }
    return layers;
}

}  // namespace

int run_import_dxf(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(args, {"--layers", "--tol"}, {});
    if (a.positional.size() != 2)
        throw UsageError{"import-dxf needs a DXF file and a project file"};
    DxfImportOptions options;
    if (const std::string* layers = a.option("--layers")) options.layers = layer_list(*layers);
    if (const std::string* tol = a.option("--tol")) {
        options.tol = read_real(*tol);
        if (!(options.tol > 0) || !std::isfinite(options.tol))
            throw Error("--tol must be a positive number, not '" + *tol + "'");
    }

    std::vector<DxfPiece> pieces;
    {
        const DxfDocument doc = read_dxf_file(a.positional[0]);
        pieces = collect_from_layout(doc, options);
    }
    ProjectModel model;
    model.fluid_settings = _get_fluid_settings(FluidTexts{});
    save_dxf_project(a.positional[1], pieces, options.canvas_size, model, FittingTables::builtin());
    out << "imported " << pieces.size() << " item.\n";
    return 0;
}

}  // namespace vantrel::cli
