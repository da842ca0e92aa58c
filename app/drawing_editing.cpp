// The drawing editor seen from the main window.
#include "app/main_app.h"
#include "editor/drawing_editor.h"

namespace vantrel {

void MainApp::open_editor() {
    auto* editor = new DrawingEditor(
        this, dialogs_, [this](const Record& state) { _on_editor_save(state); },
        doc_->state().drawing_state, editor_canvas_size.first, editor_canvas_size.second,
        _segments_for_overlay(doc_->state().segments));
    if (!editor->isVisible()) editor->show();  // returns at once; the editor is modal
}

void MainApp::_on_editor_save(const Record& state) {
    // The preview and the node lists follow the document.
    doc_->change("Edit Drawing", drawing_change(state));
}

}  // namespace vantrel
