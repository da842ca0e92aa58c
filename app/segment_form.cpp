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
#include "core/error.h"
#include "core/numtext.h"
#include "project/project_state.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

std::int64_t read_node_id(const QString& text) {
    return read_int(text.toStdString());
}

}  // namespace

QWidget* MainApp::build_segment_form(QWidget* parent) {
    auto* frame = new QGroupBox(QStringLiteral("Segment State"), parent);
    frame->setObjectName("segment_form");
    auto* grid = new QGridLayout(frame);
    grid_cell_spacing(grid);

    add_label(grid, QStringLiteral("Start Node (i)"), 0, 0);
    cb_start = add_choice(grid, QStringLiteral("cb_start"), {}, 10, 0, 1);
    add_label(grid, QStringLiteral("End Node (j)"), 0, 2);
    cb_end = add_choice(grid, QStringLiteral("cb_end"), {}, 10, 0, 3);
    connect(cb_start, &ChoiceBox::chosen, this,
            guard_slot(*this, [this] { _sync_elev_entries(); }));
    connect(cb_end, &ChoiceBox::chosen, this, guard_slot(*this, [this] { _sync_elev_entries(); }));

    ent_zi =
        add_entry(grid, QStringLiteral("ent_zi"), QStringLiteral("Elevation, z_i (m):"), 12, 1, 0);
    ent_zj =
        add_entry(grid, QStringLiteral("ent_zj"), QStringLiteral("Elevation, z_j (m):"), 12, 1, 2);
    grid->setAlignment(ent_zj, Qt::AlignCenter);
    ent_L = add_entry(grid, QStringLiteral("ent_L"), QStringLiteral("Length, L (m)"), 12, 2, 0);
    ent_Dmm =
        add_entry(grid, QStringLiteral("ent_Dmm"), QStringLiteral("Diameter, D (mm)"), 12, 2, 2);
    ent_QLs =
        add_entry(grid, QStringLiteral("ent_QLs"), QStringLiteral("Flow Rate, Q (L/s)"), 12, 2, 4);
    ent_fit_short =
        add_entry(grid, QStringLiteral("ent_fit_short"), QStringLiteral("Fittings :"), 20, 3, 0);

    auto* legend = new QPushButton(QStringLiteral("?"), frame);
    legend->setObjectName("btn_fittings_legend");
    legend->setFixedWidth(char_width(legend, 2) + 8);
    connect(legend, &QPushButton::clicked, this,
            guard_slot(*this, [this] { _show_fittings_legend(); }));
    grid->addWidget(legend, 3, 2, Qt::AlignLeft | Qt::AlignVCenter);

    auto* store = new QPushButton(QStringLiteral("Add/Update Segment"), frame);
    store->setObjectName("btn_add_update");
    connect(store, &QPushButton::clicked, this,
            guard_slot(*this, [this] { add_or_update_segment(); }));
    grid->addWidget(store, 4, 0, 1, 2);
    grid->setColumnStretch(10, 1);

    // The form's numeric entries get their rules once placed.
    signed_rule(*ent_zi, QStringLiteral("all"));
    signed_rule(*ent_zj, QStringLiteral("all"));
    unsigned_rule(*ent_L, QStringLiteral("all"));
    unsigned_rule(*ent_Dmm, QStringLiteral("all"));
    unsigned_rule(*ent_QLs, QStringLiteral("all"));
    return frame;
}

void MainApp::_refresh_nodes() {
    nodes.clear();
    const Record& drawing = doc_->state().drawing_state;
    if (!has_drawing(drawing)) {
        _update_node_lists();
        return;
    }
    for (const auto& [id, centre] : node_circles(drawing_items(drawing), true))
        nodes[id] = centre;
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
    const NodeElevations& node_elevations = doc_->state().node_elevations;
    shown_elevations_ = node_elevations;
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
    const QString step = QStringLiteral("Add/Update Segment");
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
        dialogs().warning(this, QStringLiteral("Input error"),
                          QStringLiteral("A  all required values in correct formula"));
        return;
    }
    for (auto [value, message] : {std::pair{L, "L is invalid"}, std::pair{Dmm, "Dmm is invalid"},
                                  std::pair{QLs, "QLs is invalid"}}) {
        if (std::isfinite(value)) continue;
        dialogs().warning(this, QStringLiteral("Input error"),
                          QString::fromUtf8(message));  // a number too large for a double
        return;
    }
    if (i == j) {
        dialogs().warning(this, QStringLiteral("Input"),
                          QStringLiteral("Choose two different nodes"));
        return;
    }
    // The elevations typed are kept even when the segment is then refused.
    NodeElevations elevations = doc_->state().node_elevations;
    const std::string zi = trimmed(ent_zi->text().toStdString());
    const std::string zj = trimmed(ent_zj->text().toStdString());
    for (auto [text, node, message] :
         {std::tuple{&zi, i, "z_i is invalid"}, std::tuple{&zj, j, "z_j is invalid"}}) {
        if (text->empty()) continue;
        try {
            elevations.set(node, read_finite(*text, message));
        } catch (const std::exception&) {
            doc_->change(step, {.node_elevations = elevations});
            dialogs().warning(this, QStringLiteral("Elevation"), QString::fromUtf8(message));
            return;
        }
    }
    auto keep_elevations = [&] {
        doc_->change(step, {.node_elevations = elevations});
        _sync_elev_entries();
    };

    const FittingTables& tables = doc_->tables();
    const std::string nps = _nps_from_dmm(Dmm);
    Record fittings = Record::array();
    const std::string fit_text = trimmed(ent_fit_short->text().toStdString());
    if (!fit_text.empty()) {
        try {
            fittings =
                _expand_manual_short_codes(tables, _parse_short_codes(tables, fit_text), nps);
        } catch (const std::exception& e) {
            keep_elevations();
            dialogs().error(this, QStringLiteral("Fitting codes error"),
                            QString::fromStdString(e.what()));
            return;
        }
    }
    Record rec;
    try {
        rec = _compute_segment(i, j, L, Dmm, QLs, props.rho, props.mu, props.epsmm, fittings, nps,
                               elevations, tables);
    } catch (const std::exception& e) {
        // A length or diameter of 0 passes the entries' rule; say why nothing was stored.
        keep_elevations();
        dialogs().warning(this, QStringLiteral("Input error"), QString::fromStdString(e.what()));
        return;
    }
    rec["fit_short_raw"] = trimmed(ent_fit_short->text().toStdString());

    Record segments = doc_->state().segments;
    auto same = std::find_if(segments.begin(), segments.end(), [&](const Record& s) {
        return s.is_object() && s.value("i", Record()) == Record(i) &&
               s.value("j", Record()) == Record(j);
    });
    if (same != segments.end())
        *same = std::move(rec);
    else
        segments.push_back(std::move(rec));
    std::string failure;
    segments = recalculated(std::move(segments), elevations, &failure);
    doc_->change(step, {.segments = std::move(segments), .node_elevations = elevations});
    _sync_elev_entries();
    // The new record is stored and shown; an older one (a loaded one) could not be
    // recomputed, which is not the user's input.
    if (!failure.empty())
        dialogs().warning(
            this, QStringLiteral("Segment not recomputed"),
            QStringLiteral("The segment was stored, but another one cannot be recomputed and "
                           "is kept as it was:\n") +
                QString::fromStdString(failure));
}

void MainApp::delete_selected_segment() {
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    Record segments = doc_->state().segments;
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
    doc_->change(QStringLiteral("Delete Selected"), {.segments = std::move(segments)});
}

void MainApp::clear_segments() {
    doc_->change(QStringLiteral("Clear Segments"), {.segments = Record::array()});
}

void MainApp::new_project() {
    if (!dialogs().ask_yes_no(this, QStringLiteral("New Project"),
                              QStringLiteral("Create New Project")))
        return;
    FluidTexts defaults;
    sync_eps_text(defaults);
    ProjectState fresh;
    fresh.fluid = defaults;
    doc_->reset(std::move(fresh));  // the fitting tables stay as they are
    preview->delete_all();
    cb_start->set_text(QStringLiteral(""));
    cb_end->set_text(QStringLiteral(""));
    for (ValidatedEntry* e : {ent_zi, ent_zj, ent_L, ent_Dmm, ent_QLs, ent_fit_short}) {
        e->set_validate_mode(QStringLiteral("none"));
        e->tk_clear();
        e->set_validate_mode(QStringLiteral("all"));
    }
    try {
        _compute_fluid_props();
    } catch (const std::exception&) {
        // A failed computation has shown its own box.
    }
    _sync_elev_entries();
    dialogs().info(this, QStringLiteral("New"), QStringLiteral("New project created"));
}

}  // namespace vantrel
