// File > Save PDF Report…
#include "app/main_app.h"
#include "app/preview_panel.h"
#include "project/project_analysis.h"
#include "project/project_checks.h"
#include "project/project_route.h"
#include "report/pdf_report.h"
#include "ui/validated_entry.h"

namespace vantrel {

// Asks for a path, gathers the document's state, fitting tables, fluid values, route analysis and
// checks into one ReportInput, and writes it as a PDF. The fluid entries go into the document
// first, so the state read afterwards matches what the window shows. Fluid properties or a route
// that cannot be computed do not stop the report, while an exception from the checks or the
// writing ends in an error box. Notes returned by the writer are added to the success message.
void MainApp::save_pdf_report() {
    const auto path = dialogs().save_file(
        this, QStringLiteral("Save PDF Report"),
        {{QStringLiteral("PDF files"), {QStringLiteral("*.pdf")}}}, QStringLiteral(".pdf"),
        QStringLiteral("Vantrel ") + preview_->project_name_text() + QStringLiteral(".pdf"));
    if (!path) return;
    doc_->change(QStringLiteral("Change Fluid"),
                 {.fluid = fluid_texts()});  // as shown, like the save
    ReportOutcome outcome;
    try {
        const ProjectState& state = doc_->state();
        ReportInput in;
        in.segments = state.segments;
        in.tables = doc_->tables();
        in.residual_pressure_text = state.fluid.P_res_bar;
        in.project_name = state.project_name;
        in.drawing_state = state.drawing_state;  // shared, not copied
        in.logo_path = asset_path(QStringLiteral("logo.png"));
        ReportFluid fluid;
        fluid.texts = fluid_texts();
        try {
            fluid.props = vantrel::_compute_fluid_props(fluid.texts);
        } catch (const std::exception&) {
            // The block then says the values were not computed.
        }
        fluid.phase = vantrel::phase_label_of(fluid.texts);
        // Read once, so the method named in the report is the one the route is analysed with.
        const FittingsMethod method = fittings_method_of(state.fittings_method);
        fluid.fittings_method = fittings_method_text(method);
        in.fluid = fluid;
        // The route and the checks of the segments as the table shows them.
        try {
            in.route = analyse_route_records(
                state.segments, residual_pressure_bar(fluid.texts.P_res_bar), state.route_source,
                state.node_elevations, doc_->tables(), true, method);
        } catch (const std::exception& e) {
            // The failure travels as the route's problem text. It also gives in.route a value on
            // this path, which the dereference for the checks below relies on.
            RouteAnalysis failed;
            failed.problem = e.what();
            in.route = failed;
        }
        // Comes after the route, whose figures the checks take as input.
        in.checks =
            project_checks(state.segments, fluid.texts, route_figures(*in.route, state.segments));
        outcome = write_pdf_report(*path, in);
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("Error"),
                        QStringLiteral("Failed to save PDF: ") + QString::fromStdString(e.what()));
        return;
    }
    QString text = QStringLiteral("PDF report saved successfully.");
    for (const std::string& note : outcome.notes)
        text += QStringLiteral("\n") + QString::fromStdString(note);
    dialogs().info(this, QStringLiteral("Success"), text);
}

}  // namespace vantrel
