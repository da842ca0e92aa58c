#pragma once

#include <vector>

#include <QFrame>
#include <QString>

#include "editor/canvas_loader.h"

class QTabWidget;

namespace vantrel {

class EditorSpinBox;
class ProjectDocument;
class TkCanvas;
class ValidatedEntry;

// The side panel: the drawing preview with its segment labels, the overlay size, the editor
// button and the project name. The preview follows the document's drawing and segments, the
// name entry its name; the user's edits are announced by the signals.
class PreviewPanel : public QFrame {
    Q_OBJECT
  public:
    static constexpr int preview_w = 340, preview_h = 260;

    PreviewPanel(const ProjectDocument& doc, QWidget* parent);

    // The drawing and its labels drawn again from the document.
    void render();
    void clear_canvas();
    int overlay_size() const { return overlay_preview_size; }
    QString project_name_text() const;
    // Per segment: its label drawn in the marked colour (the critical path); drawn again when
    // the marks change.
    void set_marked(std::vector<bool> marked);
    // Another view of the project in a tab beside the preview.
    void add_view(QWidget* view, const QString& title);

  Q_SIGNALS:
    void editor_requested();
    void overlay_size_changed();
    void name_edited(const QString& name);

  private:
    QWidget* build_preview();
    QWidget* build_project_name_row();
    void on_name_changed();

    const ProjectDocument& doc_;
    bool showing_name_ = false;  // the name entry being written from the document
    int overlay_preview_size = 8;
    std::vector<bool> critical_marks_;
    DrawnLayer drawn_;  // the drawing as last drawn, kept while only the labels change
    QTabWidget* tabs_ = nullptr;
    TkCanvas* preview = nullptr;
    EditorSpinBox* overlay_spin_ = nullptr;
    ValidatedEntry* project_name = nullptr;
};

}  // namespace vantrel
