// The drawing editor seen from the main window.
#include "app/main_app.h"
#include "drawing/drawing_editor.h"

namespace vantrel {

void MainApp::open_editor() {
    auto* editor = new DrawingEditor(
        this, dialogs_, [this](const Record& state) { _on_editor_save(state); }, current_state,
        editor_canvas_size.first, editor_canvas_size.second, _segments_for_overlay(segments));
    mark_app_keys_window(editor);
    editor_ = editor;
    if (!editor->isVisible()) editor->show();  // returns at once; the editor is modal
}

void MainApp::_on_editor_save(const Record& state) {
    current_state = state;  // stored first: a later failure leaves the new drawing in place
    _render_preview();
    _refresh_nodes();
}

}  // namespace vantrel
