// File > Save PDF Report…
#include "app/main_app.h"
#include "report/pdf_report.h"
#include "ui/validated_entry.h"

namespace vantrel {

void MainApp::save_pdf_report() {
    const auto path = dialogs().save_file(this, "Save PDF Report", {{"PDF files", {"*.pdf"}}},
                                          ".pdf", "Vantrel " + project_name->text() + ".pdf");
    if (!path) return;
    try {
        ReportInput in;
        in.segments = segments;
        in.tables = tables;
        in.residual_pressure_text = ent_P_res_bar->text().toStdString();
        in.project_name = project_name->text().toStdString();
        in.drawing_state = current_state;
        in.logo_path = asset_path("logo.png");
        write_pdf_report(*path, in);
    } catch (const std::exception& e) {
        dialogs().error(this, "Error", "Failed to save PDF: " + QString::fromStdString(e.what()));
        return;
    }
    dialogs().info(this, "Success", "PDF report saved successfully.");
}

}  // namespace vantrel
