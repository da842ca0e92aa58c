/*
 * Turns a finished route analysis into Plot descriptions and draws nothing itself. Both functions
 * first require a tree, then copy the analysis values into series, converting pressures from Pa to
 * bar where needed.
 */
#include "render/route_plots.h"

#include "core/error.h"

namespace vantrel {

namespace {

// Must run before anything else in both functions: they dereference the source, critical node or
// required pressure without a check of their own.
void require_tree(const RouteAnalysis& route) {
    if (!route.is_tree) throw Error("The route is not analysed: " + route.problem);
}

}  // namespace

Plot route_profile_plot(const RouteAnalysis& route) {
    require_tree(route);
    Plot plot;
    plot.title = QStringLiteral("Pressure profile: source %1 to node %2")
                     .arg(*route.source)
                     .arg(*route.critical_node);
    plot.x = {QStringLiteral("Pipe length from the source"), QStringLiteral("m")};
    plot.y = {QStringLiteral("Height"), QStringLiteral("m")};
    PlotSeries ground{QStringLiteral("Node elevation"), {}, QColor(120, 90, 50), true, true, {}};
    PlotSeries grade{QStringLiteral("Hydraulic grade line z + p/(ρg)"),
                     {},
                     QColor(30, 100, 200),
                     true,
                     true,
                     {}};
    // Both series share the same x values, so the vertical distance between them at a node is its
    // pressure head. Only the ground line carries the ids, so each is printed once.
    for (const ProfilePoint& p : route.profile) {
        ground.points.emplace_back(p.x_m, p.z_m);
        ground.point_labels.push_back(QString::number(p.id));
        grade.points.emplace_back(p.x_m, p.hgl_m);
    }
    plot.series = {std::move(grade), std::move(ground)};
    return plot;
}

Plot route_system_plot(const RouteAnalysis& route) {
    require_tree(route);
    if (route.system_curve.empty()) throw Error("The route has no system curve.");
    Plot plot;
    plot.title = QStringLiteral("System curve");
    plot.x = {QStringLiteral("Flow factor"), QStringLiteral("")};
    plot.y = {QStringLiteral("Required source pressure"), QStringLiteral("bar")};
    // The flow serves as the top axis scale: with 12 L/s, factor 1.5 reads 18. A zero flow leaves
    // the top axis out.
    plot.x_top = {QStringLiteral("Flow from the source"), QStringLiteral("L/s"),
                  route.source_flow_Ls};
    PlotSeries curve{QStringLiteral("Required at source"), {}, QColor(200, 60, 40), true, true, {}};
    for (const SystemCurvePoint& p : route.system_curve)
        curve.points.emplace_back(p.flow_factor, p.required_source_Pa / 100000.0);
    // With neither line nor markers, this series draws only its text, at flow factor 1, while its
    // point still counts towards the axis ranges.
    PlotSeries design{QStringLiteral(""), {}, QColor(200, 60, 40), false, false, {}};
    design.points.emplace_back(1.0, *route.required_source_Pa / 100000.0);
    design.point_labels.push_back(QStringLiteral("design"));
    plot.series = {std::move(curve), std::move(design)};
    return plot;
}

}  // namespace vantrel
