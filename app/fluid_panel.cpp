// The fluid frame: fluid, state, residual pressure and pipe material, and its live update.
#include "app/fluid_panel.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "app/choice_box.h"
#include "app/guard.h"
#include "app/main_app.h"
#include "app/segment_table_panel.h"
#include "app/widgets.h"
#include "core/error.h"
#include "core/numtext.h"
#include "project/project_analysis.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

bool complete_number(const std::string& text) {
    try {
        read_real(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void write_entry(ValidatedEntry& entry, const std::string& text) {
    const QString q = QString::fromStdString(text);
    if (entry.text() == q) return;
    const bool enabled = entry.isEnabled();
    entry.setEnabled(true);  // a disabled entry refuses every edit, the program's too
    entry.tk_clear();
    entry.tk_insert(0, q);
    entry.setEnabled(enabled);
}

}  // namespace

FluidPanel::FluidPanel(const ProjectDocument& doc, FluidStateCache& fluid_state, QWidget* parent)
    : QGroupBox(QStringLiteral("Fluid Properties and Pipe Material"), parent),
      doc_(doc),
      fluid_state_(fluid_state) {
    setObjectName("fluid_frame");
    auto* grid = new QGridLayout(this);
    grid_cell_spacing(grid);

    QStringList fluids, materials;
    for (const auto& f : COMMON_FLUIDS)
        fluids << QString::fromStdString(f);
    for (const auto& [name, eps] : PIPE_MATERIAL_ROUGHNESS_MM)
        materials << QString::fromStdString(name);

    // Three rows in the reading order: fluid and state; material and roughness; the
    // properties and the residual pressure.
    add_label(grid, QStringLiteral("Fluid"), 0, 0);
    cb_fluid = add_choice(grid, QStringLiteral("cb_fluid"), fluids, 14, 0, 1);
    const FluidTexts defaults;
    cb_fluid->set_text(QString::fromStdString(defaults.fluid));
    ent_P_kPa =
        add_entry(grid, QStringLiteral("ent_P_kPa"), QStringLiteral("Pressure (kPa)"), 12, 0, 2);
    signed_rule(*ent_P_kPa, QStringLiteral("key"));
    ent_P_kPa->tk_insert(0, QString::fromStdString(defaults.P_kPa));
    ent_T_C =
        add_entry(grid, QStringLiteral("ent_T_C"), QStringLiteral("Temperature (°C)"), 12, 0, 4);
    signed_rule(*ent_T_C, QStringLiteral("key"));
    ent_T_C->tk_insert(0, QString::fromStdString(defaults.T_C));
    add_label(grid, QStringLiteral("Pipe material"), 1, 0);
    cb_material = add_choice(grid, QStringLiteral("cb_material"), materials, 22, 1, 1);
    cb_material->set_text(QString::fromStdString(defaults.material));
    ent_eps_header =
        add_entry(grid, QStringLiteral("ent_eps_header"), QStringLiteral("ε (mm)"), 10, 1, 2);
    signed_rule(*ent_eps_header, QStringLiteral("key"));
    ent_eps_header->setEnabled(false);

    lbl_props = new QLabel(QStringLiteral("ρ=?, μ=?"), this);
    lbl_props->setObjectName("lbl_props");
    lbl_props->setStyleSheet(QStringLiteral("color: #0a7;"));
    lbl_props->setContentsMargins(0, 0, 0, 6);
    grid->addWidget(lbl_props, 2, 0, 1, 4, Qt::AlignLeft | Qt::AlignVCenter);
    ent_P_res_bar = add_entry(grid, QStringLiteral("ent_P_res_bar"),
                              QStringLiteral("Residual P (bar)"), 10, 2, 4);
    unsigned_rule(*ent_P_res_bar, QStringLiteral("key"));
    ent_P_res_bar->tk_insert(0, QString::fromStdString(defaults.P_res_bar));
    sync_eps_entry();
    grid->setColumnStretch(10, 1);  // columns keep their widths, packed from the left

    connect(cb_fluid, &ChoiceBox::chosen, this, &FluidPanel::fluid_chosen);
    connect(cb_material, &ChoiceBox::chosen, this, &FluidPanel::material_chosen);
    int merge_id = ProjectDocument::FluidTyping;
    for (ValidatedEntry* e : {ent_P_kPa, ent_T_C, ent_P_res_bar, ent_eps_header}) {
        connect(e, &ValidatedEntry::key_released, this,
                [this, merge_id] { Q_EMIT entry_typed(merge_id); });
        ++merge_id;
    }
    connect(&doc_, &ProjectDocument::fluidChanged, this, [this] {
        try {
            on_fluid_changed();
        } catch (const std::exception&) {
        }
    });
}

void FluidPanel::on_fluid_changed() {
    const FluidTexts& t = doc_.state().fluid;
    if (texts() == t) return;
    // An undo, a redo, a load: the frame shows the texts again.
    show_texts(t);
    show_props(vantrel::_compute_fluid_props(t));
}

FluidTexts FluidPanel::texts() const {
    FluidTexts t;
    t.fluid = cb_fluid->text().toStdString();
    t.P_kPa = ent_P_kPa->text().toStdString();
    t.T_C = ent_T_C->text().toStdString();
    t.P_res_bar = ent_P_res_bar->text().toStdString();
    t.material = cb_material->text().toStdString();
    t.eps = ent_eps_header->text().toStdString();
    return t;
}

void FluidPanel::show_texts(const FluidTexts& t) {
    cb_fluid->set_text(QString::fromStdString(t.fluid));
    write_entry(*ent_P_kPa, t.P_kPa);
    write_entry(*ent_T_C, t.T_C);
    write_entry(*ent_P_res_bar, t.P_res_bar);
    cb_material->set_text(QString::fromStdString(t.material));
    write_entry(*ent_eps_header, t.eps);
    ent_eps_header->setEnabled(eps_entry_enabled(t));
}

void FluidPanel::show_props(const PropertyTriple& p, const QString& suffix) {
    // The phase is told for a state that reads; one being typed has none yet.
    lbl_props->setText(
        QString::fromStdString(suffix.isEmpty() ? properties_label_text(p, fluid_state_.of(texts()))
                                                : property_label_text(p)) +
        suffix);
    lbl_props->setToolTip(QString::fromStdString(property_tooltip_text(p)));
}

void FluidPanel::sync_eps_entry() {
    FluidTexts t = texts();
    sync_eps_text(t);
    write_entry(*ent_eps_header, t.eps);
    ent_eps_header->setEnabled(eps_entry_enabled(t));
}

void FluidPanel::fill_empty_with_defaults() {
    const FluidTexts defaults;
    if (trimmed(ent_P_kPa->text().toStdString()).empty())
        ent_P_kPa->tk_insert(0, QString::fromStdString(defaults.P_kPa));
    if (trimmed(ent_T_C->text().toStdString()).empty())
        ent_T_C->tk_insert(0, QString::fromStdString(defaults.T_C));
    if (cb_fluid->text().isEmpty()) cb_fluid->set_text(QString::fromStdString(defaults.fluid));
    if (cb_material->text().isEmpty())
        cb_material->set_text(QString::fromStdString(defaults.material));
}

// The window's side of the frame: the live update into the document.

FluidTexts MainApp::fluid_texts() const {
    return fluid_->texts();
}

PropertyTriple MainApp::_compute_fluid_props() {
    try {
        const PropertyTriple p = vantrel::_compute_fluid_props(fluid_texts());
        fluid_->show_props(p);
        last_props_ = p;
        return p;
    } catch (const std::exception& e) {
        dialogs().error(
            this, QStringLiteral("Fluid properties"),
            QStringLiteral("Failed to compute properties: ") + QString::fromStdString(e.what()));
        throw;
    }
}

void MainApp::_sync_eps_entry() {
    fluid_->sync_eps_entry();
}

Record MainApp::_get_fluid_settings() const {
    return vantrel::_get_fluid_settings(doc_->state().fluid);
}

void MainApp::_wire_props_live_update() {
    if (props_wired_) return;
    props_wired_ = true;
    connect(fluid_, &FluidPanel::fluid_chosen, this, guard_slot(*this, [this] { _upd(); }));
    connect(fluid_, &FluidPanel::material_chosen, this,
            guard_slot(*this, [this] { _on_mat_changed(); }));
    connect(fluid_, &FluidPanel::entry_typed, this,
            [this](int merge_id) { guarded(*this, [this, merge_id] { _upd(merge_id); }); });
}

void MainApp::_upd(int merge_id) {
    const QString step = QStringLiteral("Change Fluid");
    const FluidTexts texts = fluid_texts();
    // The frame's texts are kept for the file whatever happens; the segments and the totals
    // stay as they were while the state does not compute.
    const auto keep_texts_only = [&] {
        table_->hold_totals(true);
        doc_->change(step, {.fluid = texts}, merge_id);
        table_->hold_totals(false);
    };
    if (!complete_number(texts.P_kPa) || !complete_number(texts.T_C)) {
        // "", "-" or "1e" while typing is no error: the last values stay in use.
        keep_texts_only();
        fluid_->show_props(last_props_, QStringLiteral("  (kept: waiting for a complete number)"));
        return;
    }
    PropertyTriple p;
    try {
        p = vantrel::_compute_fluid_props(texts);
    } catch (const std::exception& e) {
        keep_texts_only();
        // Shown once for each refused state; a key that leaves the texts alone shows nothing.
        const std::string state = texts.fluid + '\n' + texts.P_kPa + '\n' + texts.T_C + '\n' +
                                  texts.material + '\n' + texts.eps;
        if (state == refused_state_) return;
        refused_state_ = state;
        const QPointer<QWidget> typing = QApplication::focusWidget();
        dialogs().error(
            this, QStringLiteral("Fluid properties"),
            QStringLiteral("Failed to compute properties: ") + QString::fromStdString(e.what()));
        if (typing) typing->setFocus();  // the next keys go where the user was typing
        return;
    }
    refused_state_.clear();
    last_props_ = p;
    fluid_->show_props(p);
    // A record that cannot be recomputed was named at the load; the others are recomputed. The
    // list is copied once, in the form it is held.
    std::string failure;
    SegmentList segments;
    if (const auto* typed = doc_->state().segments.typed()) {
        std::vector<SegmentRecord> next = *typed;
        apply_fluid_to_segments(next, p);
        segments = recalculated(std::move(next), doc_->state().node_elevations, &failure);
    } else {
        Record next = doc_->state().segments.records();
        apply_fluid_to_segments(next, p);
        segments = recalculated(std::move(next), doc_->state().node_elevations, &failure);
    }
    doc_->change(step, {.segments = std::move(segments), .fluid = texts}, merge_id);
}

void MainApp::_on_mat_changed() {
    try {
        _sync_eps_entry();
    } catch (const std::exception&) {
    }
    _upd();
}

void MainApp::startup_tail() {
    try {
        _compute_fluid_props();
        _wire_props_live_update();
    } catch (const std::exception&) {
        // Shown already; without a first computation the frame is not wired.
    }
    QTimer::singleShot(0, this, [this] {
        try {
            _compute_fluid_props();
        } catch (const std::exception&) {
        }
    });
    fluid_->fill_empty_with_defaults();
    _compute_fluid_props();  // a failure here leaves the constructor
}

}  // namespace vantrel
