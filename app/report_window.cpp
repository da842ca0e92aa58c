// File > Save PDF Report…
#include "app/main_app.h"
#include "report/pdf_report.h"
#include "ui/validated_entry.h"

namespace vantrel {

void MainApp::save_pdf_report() {
    const auto path = dialogs().save_file(this, "Save PDF Report", {{"PDF files", {"*.pdf"}}},
                                          ".pdf", "Vantrel " + project_name->text() + ".pdf");
    if (!path) return;
    doc_->change("Change Fluid", {.fluid = fluid_texts()});  // as shown, like the save
    try {
        const ProjectState& state = doc_->state();
        ReportInput in;
        in.segments = state.segments;
        in.tables = doc_->tables();
        in.residual_pressure_text = state.fluid.P_res_bar;
        in.project_name = state.project_name;
        in.drawing_state = state.drawing_state;
        in.logo_path = asset_path("logo.png");
        write_pdf_report(*path, in);
    } catch (const std::exception& e) {
        dialogs().error(this, "Error", "Failed to save PDF: " + QString::fromStdString(e.what()));
        return;
    }
    dialogs().info(this, "Success", "PDF report saved successfully.");
}

}  // namespace vantrel
