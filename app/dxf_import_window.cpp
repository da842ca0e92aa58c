// File > Import DXF File…: a DXF file's model space becomes the drawing.
#include "app/main_app.h"
#include "dxf/import.h"
#include "dxf/reader.h"

namespace vantrel {

void MainApp::import_dxf_file(double tol, const std::vector<std::string>& layer_whitelist) {
    const auto path = dialogs().open_file(this, QStringLiteral("Import AutoCAD DXF"),
                                          {{QStringLiteral("DXF files"), {QStringLiteral("*.dxf")}},
                                           {QStringLiteral("All files"), {QStringLiteral("*.*")}}});
    if (!path) return;
    dxf::DxfDocument doc;
    try {
        doc = dxf::read_dxf_file(path->toStdString());
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("DXF Error"),
                        QStringLiteral("File Can't be Load:\n") + QString::fromStdString(e.what()));
        return;
    }
    Record state;
    try {
        dxf::DxfImportOptions options;
        options.tol = tol;
        options.layers = layer_whitelist;
        options.canvas_size = editor_canvas_size;
        state = dxf::import_dxf_items(doc, options);
    } catch (const std::exception& e) {
        if (std::string(e.what()) == dxf::kDxfNothingToImport) {
            dialogs().info(this, QStringLiteral("Empty"),
                           QStringLiteral("Didn't find any items to import."));
        } else {
            // Rather than ending without a word, say why the file gave no drawing.
            dialogs().error(this, QStringLiteral("DXF Error"), QString::fromStdString(e.what()));
        }
        return;
    }
    const size_t count = drawing_items(state).size();
    doc_->change(QStringLiteral("Import DXF"), drawing_change(std::move(state)));
    dialogs().info(this, QStringLiteral("Imported"),
                   QStringLiteral("imported %1 item.").arg(count));
}

}  // namespace vantrel
