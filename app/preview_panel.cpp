// The side panel: the drawing preview with its segment labels, the overlay size, the editor
// button and the project name.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/guard.h"
#include "app/main_app.h"
#include "app/widgets.h"
#include "editor/canvas_loader.h"
#include "editor/drawing_editor.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

QWidget* MainApp::build_preview(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Drawing Preview"), box);
    QFont font = heading->font();
    font.setPointSize(12);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 10, 0, 4);
    layout->addWidget(heading);

    preview = new TkCanvas(preview_w, preview_h, QStringLiteral("#fafafa"), box);
    preview->setObjectName("preview");
    preview->set_highlight(QStringLiteral("#ddd"), 1);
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
    connect(overlay_spin_, &QSpinBox::valueChanged, this,
            guard_slot(*this, [this] { _on_preview_overlay_changed(); }));
    auto* editor = new QPushButton(QStringLiteral("Add / Edit Drawing"), box);
    editor->setObjectName("btn_open_editor");
    connect(editor, &QPushButton::clicked, this, guard_slot(*this, [this] { open_editor(); }));
    row->addWidget(label);
    row->addSpacing(6);
    row->addWidget(overlay_spin_);
    row->addSpacing(20);
    row->addWidget(editor);
    row->addStretch(1);
    layout->addLayout(row);
    return box;
}

void MainApp::_on_preview_overlay_changed() {
    overlay_preview_size = overlay_spin_->value();
    _render_preview();
}

void MainApp::_render_preview() {
    // The label's offset, font size and margins are preview pixels: they do not scale.
    render_drawing(*preview, doc_->state().drawing_state, doc_->state().segments, preview_w,
                   preview_h, 10,
                   {.font_size = overlay_preview_size, .margin_x = 3, .margin_y = 2, .tags = {}});
}

}  // namespace vantrel
