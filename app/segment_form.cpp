// The segment form: nodes, elevations, pipe data and fittings into stored segments.
#include <cmath>

#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "app/choice_box.h"
#include "app/guard.h"
#include "app/main_app.h"
#include "app/widgets.h"
#include "hydraulics/error.h"
#include "hydraulics/numtext.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

std::int64_t read_node_id(const QString& text) {
    return read_int(text.toStdString());
}

}  // namespace

QWidget* MainApp::build_segment_form(QWidget* parent) {
    auto* frame = new QGroupBox("Segment State", parent);
    frame->setObjectName("segment_form");
    auto* grid = new QGridLayout(frame);
    grid_cell_spacing(grid);

    add_label(grid, "Start Node (i)", 0, 0);
    cb_start = add_choice(grid, "cb_start", {}, 10, 0, 1);
    add_label(grid, "End Node (j)", 0, 2);
    cb_end = add_choice(grid, "cb_end", {}, 10, 0, 3);
    connect(cb_start, &ChoiceBox::chosen, this,
            guard_slot(*this, [this] { _sync_elev_entries(); }));
    connect(cb_end, &ChoiceBox::chosen, this, guard_slot(*this, [this] { _sync_elev_entries(); }));

    ent_zi = add_entry(grid, "ent_zi", "Elevation, z_i (m):", 12, 1, 0);
    ent_zj = add_entry(grid, "ent_zj", "Elevation, z_j (m):", 12, 1, 2);
    grid->setAlignment(ent_zj, Qt::AlignCenter);
    ent_L = add_entry(grid, "ent_L", "Length, L (m)", 12, 2, 0);
    ent_Dmm = add_entry(grid, "ent_Dmm", "Diameter, D (mm)", 12, 2, 2);
    ent_QLs = add_entry(grid, "ent_QLs", "Flow Rate, Q (L/s)", 12, 2, 4);
    ent_fit_short = add_entry(grid, "ent_fit_short", "Fittings :", 20, 3, 0);

    auto* legend = new QPushButton("?", frame);
    legend->setObjectName("btn_fittings_legend");
    legend->setFixedWidth(char_width(legend, 2) + 8);
    connect(legend, &QPushButton::clicked, this,
            guard_slot(*this, [this] { _show_fittings_legend(); }));
    grid->addWidget(legend, 3, 2, Qt::AlignLeft | Qt::AlignVCenter);

    auto* store = new QPushButton("Add/Update Segment", frame);
    store->setObjectName("btn_add_update");
    connect(store, &QPushButton::clicked, this,
            guard_slot(*this, [this] { add_or_update_segment(); }));
    grid->addWidget(store, 4, 0, 1, 2);
    grid->setColumnStretch(10, 1);

    // The form's numeric entries get their rules once placed.
    signed_rule(*ent_zi, "all");
    signed_rule(*ent_zj, "all");
    unsigned_rule(*ent_L, "all");
    unsigned_rule(*ent_Dmm, "all");
    unsigned_rule(*ent_QLs, "all");
    return frame;
}

void MainApp::_refresh_nodes() {
    nodes.clear();
    if (!has_drawing(current_state)) {
        _update_node_lists();
        return;
    }
    for (const auto& [id, centre] : node_circles(drawing_items(current_state), true)) {
        nodes[id] = centre;
        if (!node_elevations.find(id)) node_elevations.set(id, 0.0);
    }
    _update_node_lists();
    _sync_elev_entries();
}

void MainApp::_update_node_lists() {
    QStringList ids;
    for (const auto& [id, centre] : nodes)
        ids << QString::number(id);
    cb_start->set_choices(ids);
    cb_end->set_choices(ids);
}

void MainApp::_sync_elev_entries() {
    for (auto [box, entry] : {std::pair{cb_start, ent_zi}, std::pair{cb_end, ent_zj}}) {
        try {
            const std::int64_t id = read_node_id(box->text());
            const double* z = node_elevations.find(id);
            entry->tk_clear();
            entry->tk_insert(0, QString::fromStdString(decimal_text(z ? *z : 0.0)));
        } catch (const std::exception&) {
            // A combo box without a node id leaves its entry alone.
        }
    }
}

void MainApp::add_or_update_segment() {
    std::int64_t i = 0, j = 0;
    double L = 0, Dmm = 0, QLs = 0;
    PropertyTriple props;
    try {
        i = read_node_id(cb_start->text());
        j = read_node_id(cb_end->text());
        L = read_real(ent_L->text().toStdString());
        Dmm = read_real(ent_Dmm->text().toStdString());
        QLs = read_real(ent_QLs->text().toStdString());
        props = _compute_fluid_props();
    } catch (const std::exception&) {
        dialogs().warning(this, "Input error", "A  all required values in correct formula");
        return;
    }
    for (auto [value, message] : {std::pair{L, "L is invalid"}, std::pair{Dmm, "Dmm is invalid"},
                                  std::pair{QLs, "QLs is invalid"}}) {
        if (std::isfinite(value)) continue;
        dialogs().warning(this, "Input error", message);  // a number too large for a double
        return;
    }
    if (i == j) {
        dialogs().warning(this, "Input", "Choose two different nodes");
        return;
    }
    const std::string zi = trimmed(ent_zi->text().toStdString());
    const std::string zj = trimmed(ent_zj->text().toStdString());
    for (auto [text, node, message] :
         {std::tuple{&zi, i, "z_i is invalid"}, std::tuple{&zj, j, "z_j is invalid"}}) {
        if (text->empty()) continue;
        try {
            node_elevations.set(node, read_finite(*text, message));
        } catch (const std::exception&) {
            dialogs().warning(this, "Elevation", message);
            return;
        }
    }
    _sync_elev_entries();

    const std::string nps = _nps_from_dmm(Dmm);
    Record fittings = Record::array();
    const std::string fit_text = trimmed(ent_fit_short->text().toStdString());
    if (!fit_text.empty()) {
        try {
            fittings =
                _expand_manual_short_codes(tables, _parse_short_codes(tables, fit_text), nps);
        } catch (const std::exception& e) {
            dialogs().error(this, "Fitting codes error", QString::fromStdString(e.what()));
            return;
        }
    }
    Record rec;
    try {
        rec = _compute_segment(i, j, L, Dmm, QLs, props.rho, props.mu, props.epsmm, fittings, nps,
                               node_elevations, tables);
    } catch (const std::exception& e) {
        // A length or diameter of 0 passes the entries' rule; say why nothing was stored.
        dialogs().warning(this, "Input error", QString::fromStdString(e.what()));
        return;
    }
    rec["fit_short_raw"] = trimmed(ent_fit_short->text().toStdString());

    auto same = std::find_if(segments.begin(), segments.end(), [&](const Record& s) {
        return s.is_object() && s.value("i", Record()) == Record(i) &&
               s.value("j", Record()) == Record(j);
    });
    if (same != segments.end())
        *same = std::move(rec);
    else
        segments.push_back(std::move(rec));
    try {
        _recalc_all_segments();
    } catch (const std::exception& e) {
        // The new record is stored and shown; an older one (a loaded one) could not be
        // recomputed, which is not the user's input.
        dialogs().warning(this, "Segment not recomputed",
                          "The segment was stored, but another one cannot be recomputed and "
                          "is kept as it was:\n" +
                              QString::fromStdString(e.what()));
    }
}

void MainApp::delete_selected_segment() {
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    for (const QModelIndex& row : rows) {
        std::int64_t i = 0, j = 0;
        try {
            i = read_node_id(row.siblingAtColumn(0).data().toString());
            j = read_node_id(row.siblingAtColumn(1).data().toString());
        } catch (const std::exception&) {
            continue;
        }
        Record kept = Record::array();
        for (Record& s : segments)
            if (!(s.is_object() && s.value("i", Record()) == Record(i) &&
                  s.value("j", Record()) == Record(j)))
                kept.push_back(std::move(s));
        segments = std::move(kept);
    }
    _refresh_table();
    _render_preview();
}

void MainApp::clear_segments() {
    segments = Record::array();
    _refresh_table();
    _render_preview();
}

void MainApp::new_project() {
    if (!dialogs().ask_yes_no(this, "New Project", "Create New Project")) return;
    current_state = Record();
    nodes.clear();
    segments = Record::array();
    node_elevations.clear();
    preview->delete_all();
    project_name->tk_clear();
    cb_start->set_text("");
    cb_end->set_text("");
    for (ValidatedEntry* e : {ent_zi, ent_zj, ent_L, ent_Dmm, ent_QLs, ent_fit_short}) {
        e->set_validate_mode("none");
        e->tk_clear();
        e->set_validate_mode("all");
    }
    try {
        cb_fluid->set_text("Water");
        for (auto [entry, text] : {std::pair{ent_P_kPa, "101.325"}, std::pair{ent_T_C, "20"},
                                   std::pair{ent_P_res_bar, "0.0"}}) {
            entry->tk_clear();
            entry->tk_insert(0, text);
        }
        cb_material->set_text("PVC");
        _sync_eps_entry();
        _compute_fluid_props();
    } catch (const std::exception&) {
        // A failed computation has shown its own box.
    }
    _refresh_table();
    try {
        _refresh_nodes();
    } catch (const std::exception&) {
    }
    _sync_elev_entries();
    dialogs().info(this, "New", "New project created");
}

}  // namespace vantrel
