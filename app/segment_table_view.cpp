// The segment table, the buttons under it and the totals row.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "app/choice_box.h"
#include "app/guard.h"
#include "app/main_app.h"
#include "app/segment_table_model.h"
#include "core/error.h"
#include "project/load_report.h"
#include "project/project_state.h"
#include "project/segment_table.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

// A flat list of rows: ten rows tall by default, growing with the window. A table view lays
// out rows lazily, which keeps the rebuild at every key release cheap for long lists.
class SegmentTree : public QTableView {
  public:
    using QTableView::QTableView;
    // The height is the header, ten default rows and 4 px: a 24 px header and 20 px rows give 24 +
    // 200 + 4 = 228.
    QSize sizeHint() const override {
        return {QTableView::sizeHint().width(), horizontalHeader()->sizeHint().height() +
                                                    10 * verticalHeader()->defaultSectionSize() +
                                                    4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

QWidget* MainApp::build_table_frame(QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setObjectName("table_frame");
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(6, 4, 6, 6);
    tree = new SegmentTree(frame);
    tree->setObjectName("tree");
    table_model_ = new SegmentTableModel(tree);
    // setModel() gives the view a new selection model, so the connection to selectionModel() below
    // has to come after it, and a model set later would need connecting again. The model is a
    // child of the view and is deleted with it.
    tree->setModel(table_model_);
    tree->verticalHeader()->hide();
    tree->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tree->verticalHeader()->setDefaultSectionSize(tree->fontMetrics().height() + 6);
    tree->setShowGrid(false);
    tree->setWordWrap(false);
    tree->setCornerButtonEnabled(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->horizontalHeader()->setStretchLastSection(false);
    tree->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tree->horizontalHeader()->setHighlightSections(false);
    // The header has sections only once the model is set, so the widths come after setModel().
    // View column c takes entry c of SEGMENT_COLUMNS.
    for (size_t c = 0; c < SEGMENT_COLUMNS.size(); ++c)
        tree->setColumnWidth(static_cast<int>(c), SEGMENT_COLUMNS[c].width_px);
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guard_slot(*this, [this] { _on_tree_select(); }));
    layout->addWidget(tree);
    return frame;
}

QWidget* MainApp::build_button_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(12);
    auto* del = new QPushButton(QStringLiteral("Delete Selected"), row);
    del->setObjectName("btn_delete_selected");
    connect(del, &QPushButton::clicked, this,
            guard_slot(*this, [this] { delete_selected_segment(); }));
    auto* clear = new QPushButton(QStringLiteral("Clear Segments"), row);
    clear->setObjectName("btn_clear_segments");
    connect(clear, &QPushButton::clicked, this, guard_slot(*this, [this] { clear_segments(); }));
    layout->addWidget(del);
    layout->addWidget(clear);
    layout->addStretch(1);
    return row;
}

QWidget* MainApp::build_totals_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 0, 6, 8);
    layout->setSpacing(12);
    // `field` refers to the member pointer itself, so a call both creates the label and stores it
    // for _update_totals(). The order of the calls is the order along the row.
    auto label = [&](QLabel*& field, const char* name, const char* text) {
        field = new QLabel(QString::fromUtf8(text), row);
        field->setObjectName(name);
        // Totals are never cut short: a narrow window scrolls the left area instead.
        field->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        layout->addWidget(field);
    };
    label(lbl_total_dp_fric, "lbl_total_dp_fric", "ΣΔP_fric: 0.0 Pa (0.000 kPa)");
    label(lbl_total_dp_static, "lbl_total_dp_static", "ΣΔP_static: 0.0 Pa (0.000 kPa)");
    label(lbl_total_dp_total, "lbl_total_dp_total", "ΣΔP_total: 0.0 Pa (0.000 kPa)");
    label(lbl_grand_total_p, "lbl_grand_total_p", "Grand Total P: 0.000 bar");
    label(lbl_total_hf, "lbl_total_hf", "Σh_f: 0.000 m");
    label(lbl_total_hstatic, "lbl_total_hstatic", "Σh_static: 0.000 m");
    label(lbl_total_htotal, "lbl_total_htotal", "Σh_total: 0.000 m");
    QFont bold = lbl_grand_total_p->font();
    bold.setPointSize(9);
    bold.setBold(true);
    lbl_grand_total_p->setFont(bold);
    lbl_grand_total_p->setStyleSheet(QStringLiteral("color: #1e90ff;"));
    layout->addStretch(1);
    return row;
}

void MainApp::_recalc_all_segments() {
    // Every record is tried and the views follow the document whatever fails: a record that
    // cannot be recomputed stays as stored, and the first one is named.
    std::string failure;
    Record segments = recalculated(doc_->state().segments, doc_->state().node_elevations, &failure);
    doc_->change(QStringLiteral("Recalculate"), {.segments = std::move(segments)});
    // Thrown only after change(), so one failing record does not hold back the results of the
    // others.
    if (!failure.empty()) throw Error(failure);
}

// Collects the rows in a local list, hands them to the model in one call, then totals the same
// records. A left-out record moves the later rows up: with segment 1 of four left out, row 1 shows
// segment 2 and row 2 shows segment 3, so a row number need not be a segment index.
void MainApp::_refresh_table() {
    // A record whose row cannot be made (a loaded one without its results) is left out of the
    // table and the totals; it stays in the project as it was.
    const Record& segments = doc_->state().segments;
    std::vector<SegmentTableModel::Row> rows;
    rows.reserve(segments.size());
    std::vector<size_t> left_out;
    for (size_t k = 0; k < segments.size(); ++k) {
        try {
            const std::vector<std::string> cells = segment_row_cells(segments[k]);
            SegmentTableModel::Row row;
            // segment_row_cells() has to give at least as many texts as a Row has cells, since the
            // index is not checked.
            for (size_t c = 0; c < row.size(); ++c)
                row[c] = QString::fromStdString(cells[c]);
            rows.push_back(std::move(row));
        } catch (const std::exception&) {
            left_out.push_back(k);
        }
    }
    table_model_->set_rows(std::move(rows));
    // With nothing left out, the document's own list is counted and no record is copied.
    if (left_out.empty()) {
        _update_totals(segments);
        return;
    }
    Record shown = Record::array();
    // left_out is ascending, so one pass over both lists is enough, with `next` at the index to
    // skip next. For five segments and left_out = {1, 3}, segments 0, 2 and 4 are copied; the
    // bound on `next` covers the tail after the last skipped index.
    for (size_t k = 0, next = 0; k < segments.size(); ++k) {
        if (next < left_out.size() && left_out[next] == k)
            ++next;
        else
            shown.push_back(segments[k]);
    }
    _update_totals(shown);
}

void MainApp::_update_totals() {
    _update_totals(doc_->state().segments);
}

void MainApp::_update_totals(const Record& counted) {
    const SegmentTotals t =
        segment_totals(counted, residual_pressure_bar(doc_->state().fluid.P_res_bar));
    const auto texts = totals_row_texts(t);
    // Has to match the order of totals_row_texts(), as text k goes into label k.
    const std::array<QLabel*, 7> order = {
        lbl_total_dp_fric, lbl_total_dp_static, lbl_total_dp_total, lbl_grand_total_p,
        lbl_total_hf,      lbl_total_hstatic,   lbl_total_htotal};
    for (size_t k = 0; k < order.size(); ++k)
        order[k]->setText(QString::fromStdString(texts[k]));
}

// With several rows selected, only the first one that selectedRows() lists fills the form.
// Clearing the selection also ends up here and leaves the form as it is.
void MainApp::_on_tree_select() {
    const QModelIndexList rows = tree->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const int r = rows.first().row();
    if (r < 0 || r >= static_cast<int>(table_model_->rows().size())) return;
    // Refers into the model's rows, so nothing called below may replace them while `cells` is in
    // use.
    const SegmentTableModel::Row& cells = table_model_->rows()[static_cast<size_t>(r)];
    // If the first choice throws, the second is not tried, but the entries below are filled either
    // way.
    try {
        cb_start->set_text(cells[0]);
        cb_end->set_text(cells[1]);
    } catch (...) {
    }
    // The numbers are column positions in a Row, so a change to the column order has to be made
    // here too. Columns 4 and 8 to 14 are not loaded.
    _set_entry_safe(*ent_zi, cells[2]);
    _set_entry_safe(*ent_zj, cells[3]);
    _set_entry_safe(*ent_L, cells[5]);
    _set_entry_safe(*ent_Dmm, cells[6]);
    _set_entry_safe(*ent_QLs, cells[7]);
    _set_entry_safe(*ent_fit_short, cells[15]);
}

}  // namespace vantrel
