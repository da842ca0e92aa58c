// The side panel: the drawing preview with its segment labels, the overlay size, the editor
// button and the project name.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/main_app.h"
#include "app/widgets.h"
#include "editor/canvas_loader.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

// Any text may be typed; the owner corrects it to a size at every change, as the spin box's
// variable is corrected on every write.
class SizeSpinBox : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;

  protected:
    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    int valueFromText(const QString& text) const override {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : value();
    }
};

}  // namespace

QWidget* MainApp::build_preview(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel("Drawing Preview", box);
    QFont font = heading->font();
    font.setPointSize(12);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 10, 0, 4);
    layout->addWidget(heading);

    preview = new TkCanvas(preview_w, preview_h, "#fafafa", box);
    preview->setObjectName("preview");
    preview->set_highlight("#ddd", 1);
    auto* canvas_row = new QHBoxLayout;
    canvas_row->setContentsMargins(16, 6, 16, 6);
    canvas_row->addWidget(preview);
    layout->addLayout(canvas_row);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 4, 16, 2);
    auto* label = new QLabel("Overlay size", box);
    overlay_spin_ = new SizeSpinBox(box);
    overlay_spin_->setObjectName("overlay_preview_size");
    overlay_spin_->setRange(2, 48);
    overlay_spin_->setValue(overlay_preview_size);
    overlay_spin_->setFixedWidth(char_width(overlay_spin_, 4) + 20);
    label->setBuddy(overlay_spin_);
    connect(overlay_spin_->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
            [this](const QString& text) { _on_preview_overlay_changed(text); });
    auto* editor = new QPushButton("Add / Edit Drawing", box);
    editor->setObjectName("btn_open_editor");
    connect(editor, &QPushButton::clicked, this, [this] { open_editor(); });
    row->addWidget(label);
    row->addSpacing(6);
    row->addWidget(overlay_spin_);
    row->addSpacing(20);
    row->addWidget(editor);
    row->addStretch(1);
    layout->addLayout(row);
    return box;
}

void MainApp::_on_preview_overlay_changed(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Each correction is itself a write and comes back here with the corrected text.
    if (!ok) {
        overlay_spin_->findChild<QLineEdit*>()->setText("8");
        return;
    }
    if (v < 2) {
        overlay_spin_->findChild<QLineEdit*>()->setText("2");
        return;
    }
    if (v > 48) {
        overlay_spin_->findChild<QLineEdit*>()->setText("48");
        return;
    }
    overlay_preview_size = v;
    _render_preview();
}

void MainApp::_render_preview() {
    // The label's offset, font size and margins are preview pixels: they do not scale.
    render_drawing(*preview, doc_->state().drawing_state, doc_->state().segments, preview_w,
                   preview_h, 10,
                   {.font_size = overlay_preview_size, .margin_x = 3, .margin_y = 2, .tags = {}});
}

}  // namespace vantrel
