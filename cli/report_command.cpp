// `report` and `render`: the window's PDF report and drawing picture from a project file.
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>

#include <QGuiApplication>
#include <QRegularExpression>

#include "cli/commands.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/resources.h"
#include "project/fluid_frame.h"
#include "project/project_checks.h"
#include "project/project_file.h"
#include "project/project_model.h"
#include "project/project_route.h"
#include "render/drawing_image.h"
#include "render/route_plots.h"
#include "report/pdf_report.h"

namespace vantrel::cli {

namespace {

// Text layout needs a QGuiApplication; a headless tool never needs a screen.
std::unique_ptr<QGuiApplication> gui_application() {
    // A null result means that an application already exists and is used as it is; the caller then
    // owns nothing.
    if (QCoreApplication::instance()) return nullptr;
    // A platform already chosen in the environment wins over the offscreen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv for as long as it lives, so they are
    // static rather than locals of this function.
    static int argc = 1;
    static char name[] = "vantrel-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// --size WIDTHxHEIGHT, each 1 to 9999 pixels.
std::pair<int, int> size_option(const ParsedArgs& a, int w, int h) {
    if (const std::string* size = a.option("--size")) {
        // The pattern is anchored and allows at most four digits without a leading zero, so toInt
        // cannot overflow. "800x600" gives 800 and 600, while "0x600", "800X600" and "10000x600"
        // are refused.
        static const QRegularExpression form(
            QStringLiteral(R"(^([1-9][0-9]{0,3})x([1-9][0-9]{0,3})$)"));
        const QRegularExpressionMatch m = form.match(QString::fromStdString(*size));
        if (!m.hasMatch()) throw UsageError{"--size must be WIDTHxHEIGHT"};
        w = m.captured(1).toInt();
        h = m.captured(2).toInt();
    }
    return {w, h};
}

}  // namespace

// Writes the report from the stored records without recomputing the segments. Properties or a
// route that cannot be computed do not stop it: the report is still written, with the gap or the
// problem shown. A file that cannot be read or written still ends the run.
int run_report(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(args, {}, {});
    if (a.positional.size() != 2)
        throw UsageError{"report needs a project file and the PDF to write"};
    const LoadedProject& project =
        keep_until_exit(read_project_text(read_file_bytes(path_from_arg(a.positional[0]))));
    // Held in a local until the function returns, because the text layout of the report needs the
    // application alive.
    const auto app = gui_application();

    ReportInput in;
    // The project's own tables are merged before the route analysis below, which takes its
    // fittings from them.
    in.tables.merge(project.codebook, project.table_nps);
    in.segments = project.segments;
    ReportFluid fluid;
    fluid.texts = apply_fluid_settings(FluidTexts{}, project.fluid_settings);
    sync_eps_text(fluid.texts);
    try {
        fluid.props = _compute_fluid_props(fluid.texts);
    } catch (const std::exception&) {
        // The block then says the values were not computed.
    }
    fluid.phase = phase_label_of(fluid.texts);
    if (project.fittings_method.is_string())
        fluid.fittings_method = project.fittings_method.get<std::string>();
    in.residual_pressure_text = fluid.texts.P_res_bar;
    in.fluid = fluid;
    // The route and the checks of the records as stored, as the window shows them.
    try {
        const FittingsMethod method =
            fittings_method_from_text(project.fittings_method.is_string()
                                          ? project.fittings_method.get<std::string>()
                                          : std::string())
                .value_or(FittingsMethod::equivalent_length);
        in.route = analyse_route_records(
            project.segments, residual_pressure_bar(fluid.texts.P_res_bar), project.route_source,
            project.node_elevations, in.tables, true, method);
    } catch (const std::exception& e) {
        // A failed analysis becomes a route that carries only its problem text. That way in.route
        // holds a value on both paths, which the dereference for the checks below relies on.
        RouteAnalysis failed;
        failed.problem = e.what();
        in.route = failed;
    }
    in.checks =
        project_checks(project.segments, fluid.texts, route_figures(*in.route, project.segments));
    in.project_name = project.project_name;
    in.drawing_state = project.drawing_state;
    in.logo_path = resource_path(QStringLiteral("logo.png"));
    const ReportOutcome outcome = write_pdf_report(path_from_arg(a.positional[1]), in);
    out << "wrote " << a.positional[1] << "\n";
    // Notes go to the error stream, so standard output holds just the line with the file written,
    // and they leave the exit status at 0.
    for (const std::string& note : outcome.notes)
        std::cerr << "warning: " << note << "\n";
    return 0;
}

int run_render(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(args, {"--size"}, {});
    if (a.positional.size() != 2)
        throw UsageError{"render needs a project file and the PNG to write"};
    // The size is checked before the project is read, so a mistyped option fails at once.
    const auto [w, h] = size_option(a, 1100, 700);
    // The picture needs only the drawing: the segments are checked but never built, and the
    // drawing is drawn from the parsed value as it stands.
    const Project& project = keep_until_exit(
        read_project(read_file_bytes(path_from_arg(a.positional[0])), SegmentReading::drop));
    const auto app = gui_application();
    _render_state_to_png(project.drawing_state, path_from_arg(a.positional[1]), w, h);
    out << "wrote " << a.positional[1] << "\n";
    return 0;
}

// Draws one of two plots of the route. All options and the file suffix are checked first, so that
// wrong usage is reported before the project is read and recomputed.
int run_plot(const std::vector<std::string>& args, std::ostream& out) {
    const ParsedArgs a = parse_args(args, {"--kind", "--size"}, {});
    if (a.positional.size() != 2)
        throw UsageError{"plot needs a project file and the PNG or SVG to write"};
    const std::string* kind = a.option("--kind");
    if (!kind || (*kind != "profile" && *kind != "system"))
        throw UsageError{"--kind must be profile or system"};
    const std::filesystem::path target = path_from_arg(a.positional[1]);
    // The suffix loses its dot and its case: "curve.PNG" gives "png". A name without an extension
    // gives an empty suffix and is refused.
    const QString suffix = QString::fromStdString(target.extension().string()).mid(1).toLower();
    if (suffix != u"png" && suffix != u"svg")
        throw UsageError{"the plot is written as .png or .svg"};
    const auto [w, h] = size_option(a, 900, 600);

    Project& project =
        keep_until_exit(read_project(read_file_bytes(path_from_arg(a.positional[0]))));
    // The order matters: the project's tables are merged over the built-in ones, then the segments
    // are recomputed with the result, and only then is the route analysed from the new figures.
    FittingTables tables = FittingTables::builtin();
    tables.merge(to_record(project.codebook), to_record(project.table_nps));
    recalc_project(project, tables);
    // The system curve is asked for only when it is the plot to draw; a profile does without that
    // work.
    const RouteAnalysis route = project_route(project, tables, *kind == "system");
    const Plot plot = *kind == "system" ? route_system_plot(route) : route_profile_plot(route);
    // Created only now, so that a project that fails to read or compute ends before Qt's
    // application starts.
    const auto app = gui_application();
    save_plot(plot, target, QSize(w, h));
    out << "wrote " << a.positional[1] << "\n";
    return 0;
}

}  // namespace vantrel::cli
