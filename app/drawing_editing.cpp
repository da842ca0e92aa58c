// The drawing editor seen from the main window.
#include "app/guard.h"
#include "app/main_app.h"
#include "editor/drawing_editor.h"

namespace vantrel {

namespace {

// The records the editor can label: one without its pipe data would stop its overlay.
Record overlay_segments(const SegmentList& segments) {
    Record labelled = Record::array();
    for (Record& s : _segments_for_overlay(segments)) {
        try {
            overlay_label_text(s);
            labelled.push_back(std::move(s));
        } catch (const std::exception&) {
        }
    }
    return labelled;
}

}  // namespace

void MainApp::open_editor() {
    auto* editor = new DrawingEditor(
        this, dialogs_,
        [this](const CompactDrawing& state) {
            guarded(
                *this, [&] { _on_editor_save(state); }, Keep::drawing_too);
        },
        doc_->state().drawing_state, editor_canvas_size.first, editor_canvas_size.second,
        overlay_segments(doc_->state().segments));
    mark_app_keys_window(editor);
    editor_ = editor;
    if (!editor->isVisible()) editor->show();  // returns at once; the editor is modal
}

void MainApp::_on_editor_save(const CompactDrawing& state) {
    // The preview and the node lists follow the document.
    doc_->change(QStringLiteral("Edit Drawing"), drawing_change(state));
}

}  // namespace vantrel
