// File > Save PDF Report…
#include "app/main_app.h"
#include "project/project_checks.h"
#include "report/pdf_report.h"
#include "ui/validated_entry.h"

namespace vantrel {

void MainApp::save_pdf_report() {
    const auto path = dialogs().save_file(this, "Save PDF Report", {{"PDF files", {"*.pdf"}}},
                                          ".pdf", "Vantrel " + project_name->text() + ".pdf");
    if (!path) return;
    doc_->change("Change Fluid", {.fluid = fluid_texts()});  // as shown, like the save
    ReportOutcome outcome;
    try {
        const ProjectState& state = doc_->state();
        ReportInput in;
        in.segments = state.segments;
        in.tables = doc_->tables();
        in.residual_pressure_text = state.fluid.P_res_bar;
        in.project_name = state.project_name;
        in.drawing_state = state.drawing_state;
        in.logo_path = asset_path("logo.png");
        ReportFluid fluid;
        fluid.texts = fluid_texts();
        try {
            fluid.props = vantrel::_compute_fluid_props(fluid.texts);
        } catch (const std::exception&) {
            // The block then says the values were not computed.
        }
        fluid.phase = vantrel::phase_label_of(fluid.texts);
        in.fluid = fluid;
        outcome = write_pdf_report(*path, in);
    } catch (const std::exception& e) {
        dialogs().error(this, "Error", "Failed to save PDF: " + QString::fromStdString(e.what()));
        return;
    }
    QString text = "PDF report saved successfully.";
    for (const std::string& note : outcome.notes)
        text += "\n" + QString::fromStdString(note);
    dialogs().info(this, "Success", text);
}

}  // namespace vantrel
