/*
 * Turns a DXF drawing into a project file from the command line. Layer names are gathered from the
 * repeatable option first and the comma list second, then matched against the layers that the
 * model-space entities use; the names found become the import's filter. The new project starts
 * from the model of a default project state and the built-in fitting tables. Wrong usage and a bad
 * tolerance end the run with an exception before the drawing is read.
 */
#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>

#include <QString>

#include "cli/commands.h"
#include "core/error.h"
#include "core/numtext.h"
#include "dxf/import.h"
#include "dxf/project.h"
#include "hydraulics/fittings.h"
#include "project/project_state.h"

namespace vantrel::cli {

using namespace vantrel::dxf;

namespace {

// Without a further comma the end of the text closes the last name, and start then passes the size
// and ends the loop. "A, ,B" appends A and B: the blank piece between the commas is trimmed to
// nothing and skipped.
void add_layer_list(const std::string& text, std::vector<std::string>& layers) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string name = trimmed(std::string_view(text).substr(start, comma - start));
        if (!name.empty()) layers.push_back(name);
        start = comma + 1;
    }
}

// "--layer NAME" may be given again and again (a name may hold a comma); the rest goes to the
// common parser.
std::vector<std::string> take_layer_options(std::vector<std::string>& args) {
    std::vector<std::string> layers, rest;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] != "--layer") {
            rest.push_back(args[k]);
            continue;
        }
        if (k + 1 >= args.size()) throw UsageError{"--layer needs a value"};
        // The next argument is the value whatever it looks like, so "--layer --tol" asks for a
        // layer named --tol.
        const std::string name = trimmed(args[++k]);
        if (!name.empty()) layers.push_back(name);
    }
    args = std::move(rest);
    return layers;
}

std::string folded(const std::string& name) {
    return QString::fromStdString(name).toCaseFolded().toStdString();
}

// CAD programs treat layer names without regard to case: the file's own names that match the
// requested ones, for the import's exact filter.
std::vector<std::string> matching_layers(const DxfDocument& doc,
                                         const std::vector<std::string>& wanted) {
    std::set<std::string> keys;
    for (const std::string& name : wanted)
        keys.insert(folded(name));
    // Each spelling is tested once, at its first entity. If the file holds both "Walls" and
    // "WALLS", a request for "walls" returns both, since the filter needs each exact name.
    std::set<std::string> seen;
    std::vector<std::string> names;
    for (const DxfEntity& e : doc.modelspace)
        if (seen.insert(e.layer).second && keys.count(folded(e.layer))) names.push_back(e.layer);
    return names;
}

}  // namespace

int run_import_dxf(const std::vector<std::string>& given, std::ostream& out) {
    std::vector<std::string> args = given;
    // This must come before parse_args, which is not told of --layer.
    std::vector<std::string> wanted = take_layer_options(args);
    const ParsedArgs a = parse_args(args, {"--layers", "--tol"}, {});
    if (a.positional.size() != 2)
        throw UsageError{"import-dxf needs a DXF file and a project file"};
    DxfImportOptions options;
    if (const std::string* layers = a.option("--layers")) add_layer_list(*layers, wanted);
    if (const std::string* tol = a.option("--tol")) {
        options.tol = read_real(*tol);
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused too; isfinite then stops infinity.
        if (!(options.tol > 0) || !std::isfinite(options.tol))
            throw Error("--tol must be a positive number, not '" + *tol + "'");
    }

    const DxfDocument doc = read_dxf_file_mapped(a.positional[0]);
    // With no layer requested the filter keeps its default. A request that matches no layer stops
    // here, before the output is written.
    if (!wanted.empty()) {
        options.layers = matching_layers(doc, wanted);
        if (options.layers.empty()) throw Error(kDxfNothingToImport);
    }
    const ProjectModel model = project_model(ProjectState{});
    const std::size_t pieces =
        dxf::save_dxf_import(a.positional[1], doc, options, model, FittingTables::builtin());
    out << "imported " << pieces << " item.\n";
    return 0;
}

}  // namespace vantrel::cli
