// File > Import DXF File…: a DXF file's model space becomes the drawing.
#include <QFile>

#include "app/main_app.h"
#include "app/worker_progress.h"
#include "dxf/import_job.h"

namespace vantrel {

void MainApp::import_dxf_file(double tol, const std::vector<std::string>& layer_whitelist) {
    const auto path = dialogs().open_file(this, QStringLiteral("Import AutoCAD DXF"),
                                          {{QStringLiteral("DXF files"), {QStringLiteral("*.dxf")}},
                                           {QStringLiteral("All files"), {QStringLiteral("*.*")}}});
    if (!path) return;
    dxf::DxfImportOptions options;
    options.tol = tol;
    options.layers = layer_whitelist;
    options.canvas_size = editor_canvas_size;
    const std::string file = QFile::encodeName(*path).toStdString();
    // The worker gets its inputs by value and hands back a result: the project is touched only
    // here, once it has finished, and a cancelled import leaves everything as it was.
    dxf::DxfImportOutcome outcome;
    const bool finished = run_with_progress(
        this, QStringLiteral("Import DXF"), QStringLiteral("Importing the DXF file…"),
        dxf_progress_delay_ms, [&](const std::atomic<bool>& cancel) {
            outcome = dxf::run_dxf_import(file, options, cancel);
        });
    using Kind = dxf::DxfImportOutcome::Kind;
    if (!finished || outcome.kind == Kind::Cancelled) return;
    switch (outcome.kind) {
        case Kind::Unreadable:
            dialogs().error(
                this, QStringLiteral("DXF Error"),
                QStringLiteral("File Can't be Load:\n") + QString::fromStdString(outcome.message));
            return;
        case Kind::Empty:
            dialogs().info(this, QStringLiteral("Empty"),
                           QStringLiteral("Didn't find any items to import."));
            return;
        case Kind::Failed:
            // Rather than ending without a word, say why the file gave no drawing.
            dialogs().error(this, QStringLiteral("DXF Error"),
                            QString::fromStdString(outcome.message));
            return;
        default:
            break;
    }
    const size_t count = outcome.count;
    // The drawing is shared, not copied: the undo step and the views hold the same one.
    doc_->change(QStringLiteral("Import DXF"), drawing_change(std::move(outcome.state)));
    dialogs().info(this, QStringLiteral("Imported"),
                   QStringLiteral("imported %1 item.").arg(count));
}

}  // namespace vantrel
