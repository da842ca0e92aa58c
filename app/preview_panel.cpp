// The side panel: the drawing preview with its segment labels, the overlay size, the editor
// button and the project name.
#include "app/preview_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/main_app.h"
#include "app/widgets.h"
#include "editor/canvas_loader.h"
#include "editor/drawing_editor.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

PreviewPanel::PreviewPanel(const ProjectDocument& doc, QWidget* parent)
    : QFrame(parent), doc_(doc) {
    setObjectName("side_panel");
    setFixedWidth(380);
    auto* side = new QVBoxLayout(this);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("side_tabs");
    tabs_->setDocumentMode(true);
    tabs_->addTab(build_preview(), QStringLiteral("Drawing Preview"));
    side->addWidget(tabs_, 1);  // the Route tab's plots take the height
    side->addWidget(build_project_name_row());

    // A preview that cannot be drawn stays as it was.
    auto redraw = [this] {
        try {
            render();
        } catch (const std::exception&) {
        }
    };
    connect(&doc_, &ProjectDocument::drawingChanged, this, redraw);
    connect(&doc_, &ProjectDocument::segmentsChanged, this, redraw);
    connect(&doc_, &ProjectDocument::nameChanged, this, [this] {
        try {
            on_name_changed();
        } catch (const std::exception&) {
        }
        showing_name_ = false;
    });
    connect(project_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!showing_name_) Q_EMIT name_edited(text);
    });
}

QWidget* PreviewPanel::build_preview() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tab over it names it "Drawing Preview".
    layout->addSpacing(6);

    preview = new TkCanvas(preview_w, preview_h, QStringLiteral("#fafafa"), box);
    preview->setObjectName("preview");
    preview->set_highlight(QStringLiteral("#ddd"), 1);
    preview->setFocusPolicy(Qt::NoFocus);  // shows only: Tab goes past it
    auto* canvas_row = new QHBoxLayout;
    canvas_row->setContentsMargins(16, 6, 16, 6);
    canvas_row->addWidget(preview);
    layout->addLayout(canvas_row);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 4, 16, 2);
    auto* label = new QLabel(QStringLiteral("Overlay size"), box);
    // Free text while typing, corrected to 2..48 (8 for a text that does not read) when the
    // edit is committed; every change of the value, stepped or typed, redraws.
    overlay_spin_ = new EditorSpinBox(2, 48, overlay_preview_size, 8, box);
    overlay_spin_->setObjectName("overlay_preview_size");
    overlay_spin_->setFixedWidth(char_width(overlay_spin_, 4) + 20);
    label->setBuddy(overlay_spin_);
    connect(overlay_spin_, &QSpinBox::valueChanged, this, [this](int value) {
        overlay_preview_size = value;
        Q_EMIT overlay_size_changed();
    });
    auto* editor = new QPushButton(QStringLiteral("Add / Edit Drawing"), box);
    editor->setObjectName("btn_open_editor");
    connect(editor, &QPushButton::clicked, this, &PreviewPanel::editor_requested);
    row->addWidget(label);
    row->addSpacing(6);
    row->addWidget(overlay_spin_);
    row->addSpacing(20);
    row->addWidget(editor);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return box;
}

QWidget* PreviewPanel::build_project_name_row() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 16, 2);
    auto* label = new QLabel(QStringLiteral("Project / Building name : "), row);
    project_name = new ValidatedEntry(row);
    project_name->setObjectName("project_name");
    project_name->setMaximumWidth(char_width(project_name, 25));  // narrower if the panel is
    label->setBuddy(project_name);
    layout->addWidget(label);
    layout->addWidget(project_name, 1);
    return row;
}

void PreviewPanel::render() {
    // The label's offset, font size and margins are preview pixels: they do not scale. The
    // labels read what they show of each segment, and only when there is a drawing to label.
    const ProjectState& state = doc_.state();
    const Record segments =
        state.drawing_state.has_drawing() ? _segments_for_overlay(state.segments) : Record::array();
    render_drawing(*preview, state.drawing_state, segments, preview_w, preview_h, 10,
                   {.font_size = overlay_preview_size,
                    .margin_x = 3,
                    .margin_y = 2,
                    .tags = {},
                    .marked = critical_marks_},
                   &drawn_);
}

void PreviewPanel::add_view(QWidget* view, const QString& title) {
    tabs_->addTab(view, title);
}

void PreviewPanel::set_marked(std::vector<bool> marked) {
    if (marked == critical_marks_) return;
    critical_marks_ = std::move(marked);
    render();
}

void PreviewPanel::clear_canvas() {
    preview->delete_all();
}

QString PreviewPanel::project_name_text() const {
    return project_name->text();
}

void PreviewPanel::on_name_changed() {
    const QString name = QString::fromStdString(doc_.state().project_name);
    if (project_name->text() == name) return;
    showing_name_ = true;
    project_name->tk_clear();
    project_name->tk_insert(0, name);
    showing_name_ = false;
}

// The window's side of the panel.

void MainApp::_on_preview_overlay_changed() {
    _render_preview();
}

void MainApp::_render_preview() {
    preview_->render();
}

}  // namespace vantrel
