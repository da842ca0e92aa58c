// The segment form: nodes, elevations, pipe data and fittings into stored segments.
#include "app/segment_form.h"

#include <cmath>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/choice_box.h"
#include "app/main_app.h"
#include "app/preview_panel.h"
#include "app/segment_table_panel.h"
#include "app/widgets.h"
#include "core/error.h"
#include "core/numtext.h"
#include "hydraulics/pipe_catalogue.h"
#include "project/project_analysis.h"
#include "project/project_state.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

// Callers rely on the exception for text that is no integer: the form then leaves an elevation
// entry alone, the store command warns, and the delete command skips the row.
std::int64_t read_node_id(const QString& text) {
    return read_int(text.toStdString());
}

}  // namespace

// Builds the widgets and wires them. The form reads the document but never changes it: its buttons
// and lists only emit signals, and storing is done in MainApp below.
SegmentForm::SegmentForm(const ProjectDocument& doc, QWidget* parent)
    : QGroupBox(QStringLiteral("Segment State"), parent), doc_(doc) {
    setObjectName("segment_form");
    auto* grid = new QGridLayout(this);
    grid_cell_spacing(grid);

    add_label(grid, QStringLiteral("Start Node (i)"), 0, 0);
    cb_start = add_choice(grid, QStringLiteral("cb_start"), {}, 10, 0, 1);
    add_label(grid, QStringLiteral("End Node (j)"), 0, 2);
    cb_end = add_choice(grid, QStringLiteral("cb_end"), {}, 10, 0, 3);
    for (ChoiceBox* box : {cb_start, cb_end})
        connect(box, &ChoiceBox::chosen, this, [this] { sync_elevations(); });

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

    auto* legend = new QPushButton(QStringLiteral("?"), this);
    legend->setObjectName("btn_fittings_legend");
    legend->setFixedWidth(char_width(legend, 2) + 8);
    connect(legend, &QPushButton::clicked, this, &SegmentForm::legend_requested);
    grid->addWidget(legend, 3, 2, Qt::AlignLeft | Qt::AlignVCenter);
    // Made after the legend button: the Tab key follows the reading order.
    grid->addWidget(build_pipe_size_choice(), 3, 3, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);

    auto* store = new QPushButton(QStringLiteral("Add/Update Segment"), this);
    store->setObjectName("btn_add_update");
    connect(store, &QPushButton::clicked, this, &SegmentForm::store_requested);
    grid->addWidget(store, 4, 0, 1, 2);
    grid->addWidget(build_fittings_method_choice(), 4, 2, 1, 4, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setColumnStretch(10, 1);

    // The form's numeric entries get their rules once placed.
    signed_rule(*ent_zi, QStringLiteral("all"));
    signed_rule(*ent_zj, QStringLiteral("all"));
    // These three take no sign, while elevations may lie below the reference level and so use the
    // signed rule above.
    unsigned_rule(*ent_L, QStringLiteral("all"));
    unsigned_rule(*ent_Dmm, QStringLiteral("all"));
    unsigned_rule(*ent_QLs, QStringLiteral("all"));

    // Compared with the elevations last synced, not with the texts shown. A segment change that
    // leaves the elevations as they were thus does not overwrite an elevation the user has typed
    // but not stored yet.
    connect(&doc_, &ProjectDocument::segmentsChanged, this, [this] {
        if (!(shown_elevations_ == doc_.state().node_elevations)) sync_elevations();
    });
}

// A project setting: how the short codes of every segment become fitting records. It shows
// the document's method after an undo, a redo or a load.
QWidget* SegmentForm::build_fittings_method_choice() {
    auto* box = new QWidget(this);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QStringList methods;
    for (const std::string& m : FITTINGS_METHODS)
        methods << QString::fromStdString(m);
    auto* label = new QLabel(QStringLiteral("Fittings method"), box);
    cb_fittings_method = new ChoiceBox(box);
    cb_fittings_method->setObjectName("cb_fittings_method");
    cb_fittings_method->set_choices(methods);
    // Needs at least one entry in FITTINGS_METHODS, as front() of an empty list is undefined.
    cb_fittings_method->set_text(methods.front());
    cb_fittings_method->setFixedWidth(char_width(cb_fittings_method, 28) + 20);
    label->setBuddy(cb_fittings_method);
    layout->addWidget(label);
    layout->addWidget(cb_fittings_method);
    connect(cb_fittings_method, &ChoiceBox::chosen, this,
            [this] { Q_EMIT fittings_method_chosen(cb_fittings_method->text()); });
    connect(&doc_, &ProjectDocument::fittingsMethodChanged, this, [this] {
        // The stored value goes through fittings_method_of and back to text, so the box shows the
        // wording of the method that is in force rather than the raw stored value.
        cb_fittings_method->set_text(QString::fromStdString(
            fittings_method_text(fittings_method_of(doc_.state().fittings_method))));
    });
    return box;
}

// Steel's NPS and schedules, then PVC's schedules marked as such: one pair of lists.
QWidget* SegmentForm::build_pipe_size_choice() {
    auto* box = new QWidget(this);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QStringList sizes, schedules;
    for (const std::string& s : pipe_sizes(PipeKind::steel))
        sizes << QString::fromStdString(s);
    for (const std::string& s : pipe_schedules(PipeKind::steel))
        schedules << QString::fromStdString(s);
    // The prefix keeps a schedule name that both materials use apart: a PVC schedule named 40 is
    // listed as "PVC 40", beside steel's "40". Code that receives pipe_size_chosen has to look for
    // the prefix to tell the material.
    for (const std::string& s : pipe_schedules(PipeKind::pvc))
        schedules << kPvcSchedulePrefix + QString::fromStdString(s);
    auto* label = new QLabel(QStringLiteral("Pipe size (NPS, schedule)"), box);
    cb_pipe_nps = new ChoiceBox(box);
    cb_pipe_nps->setObjectName("cb_pipe_nps");
    cb_pipe_nps->set_choices(sizes);
    cb_pipe_nps->setFixedWidth(char_width(cb_pipe_nps, 6) + 20);
    cb_pipe_schedule = new ChoiceBox(box);
    cb_pipe_schedule->setObjectName("cb_pipe_schedule");
    cb_pipe_schedule->set_choices(schedules);
    cb_pipe_schedule->set_text(QStringLiteral("40"));
    cb_pipe_schedule->setFixedWidth(char_width(cb_pipe_schedule, 8) + 20);
    label->setBuddy(cb_pipe_nps);
    layout->addWidget(label);
    layout->addWidget(cb_pipe_nps);
    layout->addWidget(cb_pipe_schedule);
    // A size needs both parts, so a pick in either list sends the two current texts together.
    for (ChoiceBox* b : {cb_pipe_nps, cb_pipe_schedule})
        connect(b, &ChoiceBox::chosen, this,
                [this] { Q_EMIT pipe_size_chosen(cb_pipe_nps->text(), cb_pipe_schedule->text()); });
    return box;
}

void SegmentForm::set_diameter(const std::string& text) {
    _set_entry_safe(*ent_Dmm, QString::fromStdString(text));
}

// Plain texts without parsing or trimming; reading and refusing them is left to
// add_or_update_segment.
SegmentFormTexts SegmentForm::texts() const {
    return {.start = cb_start->text(),
            .end = cb_end->text(),
            .zi = ent_zi->text(),
            .zj = ent_zj->text(),
            .L = ent_L->text(),
            .Dmm = ent_Dmm->text(),
            .QLs = ent_QLs->text(),
            .fittings = ent_fit_short->text()};
}

void SegmentForm::set_node_choices(const QStringList& ids) {
    cb_start->set_choices(ids);
    cb_end->set_choices(ids);
}

// Writes the stored elevation of each chosen node into its entry and remembers the set it used,
// which the segmentsChanged handler compares against. Anything typed there and not stored is
// replaced.
void SegmentForm::sync_elevations() {
    const NodeElevations& node_elevations = doc_.state().node_elevations;
    shown_elevations_ = node_elevations;
    for (auto [box, entry] : {std::pair{cb_start, ent_zi}, std::pair{cb_end, ent_zj}}) {
        try {
            // Read before the entry is cleared: if the text is no node id, the exception leaves
            // the entry untouched, and the other pair is still handled.
            const std::int64_t id = read_node_id(box->text());
            const double* z = node_elevations.find(id);
            entry->tk_clear();
            // A node without a stored elevation is shown as 0.
            entry->tk_insert(0, QString::fromStdString(decimal_text(z ? *z : 0.0)));
        } catch (const std::exception&) {
            // A combo box without a node id leaves its entry alone.
        }
    }
}

// The numbers are positions in the table's 16 columns, so a change in the column order must be
// followed here. Column 4 and columns 8 to 14 have no entry in the form and are passed over.
void SegmentForm::show_row(const SegmentTableModel::Row& cells) {
    cb_start->set_text(cells[0]);
    cb_end->set_text(cells[1]);
    _set_entry_safe(*ent_zi, cells[2]);
    _set_entry_safe(*ent_zj, cells[3]);
    _set_entry_safe(*ent_L, cells[5]);
    _set_entry_safe(*ent_Dmm, cells[6]);
    _set_entry_safe(*ent_QLs, cells[7]);
    _set_entry_safe(*ent_fit_short, cells[15]);
}

void SegmentForm::clear() {
    cb_start->set_text(QStringLiteral(""));
    cb_end->set_text(QStringLiteral(""));
    for (ValidatedEntry* e : {ent_zi, ent_zj, ent_L, ent_Dmm, ent_QLs, ent_fit_short}) {
        // Validation is off while the entry is emptied, so its rule has no say in the clearing,
        // and is then set to "all" for the typing that follows.
        e->set_validate_mode(QStringLiteral("none"));
        e->tk_clear();
        e->set_validate_mode(QStringLiteral("all"));
    }
}

// The window's side of the form: the node lists and the stored segments.

void MainApp::_refresh_nodes() {
    // Rebuilds the node map from the drawing. Without a readable drawing the map stays empty and
    // the lists are emptied with it, so no node of an earlier drawing can be picked.
    nodes_.clear();
    const CompactDrawing& drawing = doc_->state().drawing_state;
    if (!drawing.has_drawing() || !drawing.items_readable()) {
        _update_node_lists();
        return;
    }
    for (const auto& [id, centre] : node_circles(drawing, true))
        nodes_[id] = centre;
    _update_node_lists();
    _sync_elev_entries();
}

void MainApp::_update_node_lists() {
    QStringList ids;
    for (const auto& [id, centre] : nodes_)
        ids << QString::number(id);
    form_->set_node_choices(ids);
}

void MainApp::_sync_elev_entries() {
    form_->sync_elevations();
}

// Works in stages: read the form, check the numbers, take in the elevations, expand the fitting
// codes, compute the record, then merge it into the segments and recompute them. A refusal before
// the elevation stage leaves the document alone; a later one still stores the elevations read so
// far.
void MainApp::add_or_update_segment() {
    const QString step = QStringLiteral("Add/Update Segment");
    std::int64_t i = 0, j = 0;
    double L = 0, Dmm = 0, QLs = 0;
    PropertyTriple props;
    // Taken once at the start, because keep_elevations syncs the entries and so can alter what
    // they show.
    const SegmentFormTexts form = form_->texts();
    try {
        i = read_node_id(form.start);
        j = read_node_id(form.end);
        L = read_real(form.L.toStdString());
        Dmm = read_real(form.Dmm.toStdString());
        QLs = read_real(form.QLs.toStdString());
        props = _compute_fluid_props();
    } catch (const std::exception&) {
        dialogs().warning(this, QStringLiteral("Input error"),
                          QStringLiteral("A  all required values in correct formula"));
        return;
    }
    for (auto [value, message] : {std::pair{L, "L is invalid"}, std::pair{Dmm, "Dmm is invalid"},
                                  std::pair{QLs, "QLs is invalid"}}) {
        // The first value that is not finite ends the command, so one box appears even when
        // several are wrong.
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
    const std::string zi = trimmed(form.zi.toStdString());
    const std::string zj = trimmed(form.zj.toStdString());
    for (auto [text, node, message] :
         {std::tuple{&zi, i, "z_i is invalid"}, std::tuple{&zj, j, "z_j is invalid"}}) {
        // An empty entry means no new value: the node keeps the elevation it has, if it has one.
        if (text->empty()) continue;
        try {
            // The value is set only once it has been read. With z_i "12.5" and z_j "abc", node i
            // gets 12.5, node j keeps its old elevation, and the change below stores that before
            // the warning names z_j.
            elevations.set(node, read_finite(*text, message));
        } catch (const std::exception&) {
            doc_->change(step, {.node_elevations = elevations});
            dialogs().warning(this, QStringLiteral("Elevation"), QString::fromUtf8(message));
            return;
        }
    }
    // Shared by the two refusals below, so that the elevations are stored before the box opens and
    // the entries show what was stored.
    auto keep_elevations = [&] {
        doc_->change(step, {.node_elevations = elevations});
        _sync_elev_entries();
    };

    const FittingTables& tables = doc_->tables();
    // Derived from the typed diameter, and used both to expand the codes and to compute the
    // segment, so the two agree on the pipe size.
    const std::string nps = _nps_from_dmm(Dmm);
    // Without codes this stays an empty array, and the segment is computed with no fittings.
    Record fittings = Record::array();
    const std::string fit_text = trimmed(form.fittings.toStdString());
    if (!fit_text.empty()) {
        try {
            fittings = _expand_manual_short_codes(tables, _parse_short_codes(tables, fit_text), nps,
                                                  fittings_method());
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
    // The codes as typed, trimmed, are kept next to the fittings computed from them.
    rec["fit_short_raw"] = fit_text;

    // A working copy: the document keeps its old segments until the single change at the end.
    Record segments = doc_->state().segments;
    // The direction counts: 1 to 2 and 2 to 1 are two segments. A missing id reads as null, which
    // equals no integer, and is_object comes first because value() throws on other kinds. The
    // first match is replaced in place and so keeps its position; without a match the record goes
    // to the end.
    auto same = std::find_if(segments.begin(), segments.end(), [&](const Record& s) {
        return s.is_object() && s.value("i", Record()) == Record(i) &&
               s.value("j", Record()) == Record(j);
    });
    if (same != segments.end())
        *same = std::move(rec);
    else
        segments.push_back(std::move(rec));
    std::string failure;
    // The whole list is recomputed, since a new elevation at a shared node also affects the other
    // segments there. Segments and elevations then go into one change, so they are never stored
    // out of step.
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
    // Rows are matched to segments by their node pair, not by position, so the result does not
    // depend on the order of the selection.
    const std::vector<SegmentTableModel::Row> rows = table_->selected_rows();
    if (rows.empty()) return;
    Record segments = doc_->state().segments;
    for (const SegmentTableModel::Row& row : rows) {
        std::int64_t i = 0, j = 0;
        try {
            i = read_node_id(row[0]);
            j = read_node_id(row[1]);
        } catch (const std::exception&) {
            // A row whose node cells hold no integer ids cannot be matched and is skipped; the
            // other rows are still deleted.
            continue;
        }
        // Records that do not match are moved into a new array, which keeps their order. With 1-2,
        // 2-3 and 1-2 stored, deleting 1-2 leaves only 2-3. Entries that are not objects are kept.
        Record kept = Record::array();
        for (Record& s : segments)
            if (!(s.is_object() && s.value("i", Record()) == Record(i) &&
                  s.value("j", Record()) == Record(j)))
                kept.push_back(std::move(s));
        segments = std::move(kept);
    }
    // One change for the whole selection, made after the loop, so the document reports it once.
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
    // The document is replaced before the form is emptied, so an elevation sync set off by the
    // reset cannot refill entries that were already cleared.
    doc_->reset(std::move(fresh));  // the fitting tables stay as they are
    preview_->clear_canvas();
    form_->clear();
    try {
        _compute_fluid_props();
    } catch (const std::exception&) {
        // A failed computation has shown its own box.
    }
    // The node boxes are empty by now, so the entries stay empty; the call still records the new
    // project's elevations as the ones last synced.
    _sync_elev_entries();
    dialogs().info(this, QStringLiteral("New"), QStringLiteral("New project created"));
}

}  // namespace vantrel
