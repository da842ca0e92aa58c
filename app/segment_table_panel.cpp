// The segment table, the buttons under it and the totals row.
#include "app/segment_table_panel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "app/main_app.h"
#include "app/project_document.h"
#include "app/segment_form.h"
#include "app/segment_table_model.h"
#include "core/error.h"
#include "project/load_report.h"
#include "project/project_state.h"
#include "project/segment_table.h"
#include "ui/flow_layout.h"

namespace vantrel {

namespace {

// A flat list of rows: ten rows tall by default, growing with the window. A table view lays
// out rows lazily, which keeps the rebuild at every key release cheap for long lists.
// Its columns follow its width (Fittings takes the rest); wider content scrolls inside it.
class SegmentTree : public QTableView {
  public:
    using QTableView::QTableView;
    std::function<void()> on_resize;
    QSize sizeHint() const override {
        return {QTableView::sizeHint().width(), horizontalHeader()->sizeHint().height() +
                                                    10 * verticalHeader()->defaultSectionSize() +
                                                    4};
    }
    QSize minimumSizeHint() const override { return {200, sizeHint().height()}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QTableView::resizeEvent(event);
        if (on_resize) on_resize();
    }
};

// Draws a text cell as the style's item does, without its general text layout: a table
// repaints every shown cell at each key release, and the layout of a single unwrapped line
// cost most of it. Cells with a mark go through the style as they are.
class CellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (opt.features &
            (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator |
             QStyleOptionViewItem::WrapText)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        QPalette::ColorGroup group =
            (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const QPen pen = painter->pen();
        painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected)
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect text_rect = opt.rect.adjusted(margin, 0, -margin, 0);
        const QString text =
            fits(opt, text_rect.width())
                ? opt.text
                : opt.fontMetrics.elidedText(opt.text, opt.textElideMode, text_rect.width());
        painter->setFont(opt.font);
        painter->drawText(text_rect, static_cast<int>(opt.displayAlignment), text);
        painter->setPen(pen);
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor =
                opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::Highlight
                                                                              : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

  private:
    // Whether the text needs no eliding. Measuring shapes the text; a short ASCII text whose
    // characters' advances add up to well inside the width fits without it.
    bool fits(const QStyleOptionViewItem& opt, int width) const {
        if (!font_ || opt.font != *font_) {
            font_ = opt.font;
            for (int ch = 0; ch < 128; ++ch)
                ascii_[static_cast<size_t>(ch)] = opt.fontMetrics.horizontalAdvance(QChar(ch));
        }
        // Room for kerning and for each advance's rounding.
        int sum = 2 + static_cast<int>((opt.text.size() + 1) / 2);
        for (const QChar ch : opt.text) {
            if (ch.unicode() >= 128) return opt.fontMetrics.horizontalAdvance(opt.text) <= width;
            sum += ascii_[ch.unicode()];
        }
        return sum <= width || opt.fontMetrics.horizontalAdvance(opt.text) <= width;
    }

    mutable std::optional<QFont> font_;  // the font of the advances
    mutable std::array<int, 128> ascii_{};
};

}  // namespace

SegmentTablePanel::SegmentTablePanel(const ProjectDocument& doc, QWidget* parent)
    : QWidget(parent), doc_(doc) {
    setObjectName("segment_table");
    auto* sections = new QVBoxLayout(this);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    sections->addWidget(build_table_frame(), 1);
    sections->addWidget(build_button_row());
    sections->addWidget(build_totals_row());
    // A failure while the rows are rebuilt leaves the table as it was.
    connect(&doc_, &ProjectDocument::segmentsChanged, this, [this] {
        try {
            refresh();
        } catch (const std::exception&) {
        }
    });
    connect(&doc_, &ProjectDocument::fluidChanged, this, [this] {
        try {
            if (!totals_held_) update_totals();  // the residual pressure is part of them
        } catch (const std::exception&) {
        }
    });
}

QWidget* SegmentTablePanel::build_table_frame() {
    auto* frame = new QWidget(this);
    frame->setObjectName("table_frame");
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(6, 4, 6, 6);
    tree = new SegmentTree(frame);
    tree->setObjectName("tree");
    table_model_ = new SegmentTableModel(tree);
    tree->setModel(table_model_);
    tree->setItemDelegate(new CellDelegate(tree));
    tree->verticalHeader()->hide();
    tree->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tree->verticalHeader()->setDefaultSectionSize(tree->fontMetrics().height() + 6);
    tree->setShowGrid(false);
    tree->setWordWrap(false);
    tree->setCornerButtonEnabled(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setTabKeyNavigation(false);  // Tab goes on to the buttons
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->horizontalHeader()->setStretchLastSection(false);
    tree->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    tree->horizontalHeader()->setHighlightSections(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    static_cast<SegmentTree*>(tree)->on_resize = [this] { fit_fittings_column(); };
    fit_columns();
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SegmentTablePanel::selection_changed);
    connect(tree, &QAbstractItemView::clicked, this, &SegmentTablePanel::row_clicked);
    layout->addWidget(tree);
    return frame;
}

QWidget* SegmentTablePanel::build_button_row() {
    auto* row = new QWidget(this);
    row->setObjectName("button_row");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(12);
    auto* del = new QPushButton(QStringLiteral("Delete Selected"), row);
    del->setObjectName("btn_delete_selected");
    connect(del, &QPushButton::clicked, this, &SegmentTablePanel::delete_requested);
    auto* clear = new QPushButton(QStringLiteral("Clear Segments"), row);
    clear->setObjectName("btn_clear_segments");
    connect(clear, &QPushButton::clicked, this, &SegmentTablePanel::clear_requested);
    layout->addWidget(del);
    layout->addWidget(clear);
    layout->addStretch(1);
    return row;
}

QWidget* SegmentTablePanel::build_totals_row() {
    auto* row = new QWidget(this);
    row->setObjectName("totals_row");
    // One line when the width allows, else the totals wrap: each is always shown whole.
    auto* layout = new FlowLayout(row, 12, 4);
    layout->setContentsMargins(6, 0, 6, 8);
    auto label = [&](QLabel*& field, const char* name, const char* text) {
        field = new QLabel(QString::fromUtf8(text), row);
        field->setObjectName(name);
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
    return row;
}

void SegmentTablePanel::set_warnings(std::vector<std::string> texts) {
    table_model_->set_warnings(std::move(texts));
}

void SegmentTablePanel::refresh() {
    // A record whose row cannot be made (a loaded one without its results) is left out of the
    // table and the totals; it stays in the project as it was. One pass reads each record for
    // its row and the totals; the texts are made when the view shows the row.
    const SegmentList& segments = doc_.state().segments;
    const size_t n = segments.size();
    std::vector<SegmentRowValues> rows;
    rows.reserve(n);
    std::vector<size_t> shown_segments;
    shown_segments.reserve(n);
    const auto* typed = segments.typed();
    for (size_t k = 0; k < n; ++k) {
        try {
            rows.push_back(typed ? segment_row_values((*typed)[k])
                                 : segment_row_values(segments.records()[k]));
            shown_segments.push_back(k);
        } catch (const std::exception&) {
        }
    }
    if (shown_segments.size() == n) shown_segments.clear();  // row k: segment k
    table_model_->set_rows(std::move(rows), std::move(shown_segments));
    fit_columns();
    update_totals();
}

void SegmentTablePanel::update_totals() {
    show_totals(segment_row_totals(table_model_->values(),
                                   residual_pressure_bar(doc_.state().fluid.P_res_bar)));
}

void SegmentTablePanel::update_totals(const Record& counted) {
    show_totals(segment_totals(counted, residual_pressure_bar(doc_.state().fluid.P_res_bar)));
}

void SegmentTablePanel::show_totals(const SegmentTotals& t) {
    const auto texts = totals_row_texts(t);
    const std::array<QLabel*, 7> order = {
        lbl_total_dp_fric, lbl_total_dp_static, lbl_total_dp_total, lbl_grand_total_p,
        lbl_total_hf,      lbl_total_hstatic,   lbl_total_htotal};
    for (size_t k = 0; k < order.size(); ++k)
        order[k]->setText(QString::fromStdString(texts[k]));
}

void SegmentTablePanel::fit_columns() {
    // Each column at least its set width and as wide as its heading and its widest cell. The
    // texts are compared by the sum of their characters' advances; the widest is measured
    // through the view, which adds the cell's margins, with 2 px to spare for kerning. A number
    // column's texts all have its decimals, and a text grows with the magnitude: its widest is
    // the text of its largest value, of its most negative one or of one that is not finite
    // (digits are equally wide in the fonts used), so only those rows are formatted.
    const std::vector<SegmentRowValues>& values = table_model_->values();
    const QFontMetrics metrics(tree->font());
    std::array<int, 128> ascii{};
    for (int ch = 0; ch < 128; ++ch)
        ascii[static_cast<size_t>(ch)] = metrics.horizontalAdvance(QChar(ch));
    const auto estimate = [&](const QString& text) {
        int sum = 0;
        for (const QChar ch : text)
            sum += ch.unicode() < 128 ? ascii[ch.unicode()] : metrics.horizontalAdvance(ch);
        return sum;
    };
    const auto estimate_utf8 = [&](const std::string& text) {
        int sum = 0;
        for (const char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            if (byte >= 128) return estimate(QString::fromStdString(text));
            sum += ascii[byte];
        }
        return sum;
    };
    const int fittings = static_cast<int>(SEGMENT_COLUMNS.size()) - 1;
    for (int c = 0; c < fittings; ++c) {
        const auto column = static_cast<size_t>(c);
        int widest_row = -1, widest = -1;
        const auto consider = [&](size_t r, int advance) {
            if (advance > widest) {
                widest = advance;
                widest_row = static_cast<int>(r);
            }
        };
        if (column < 2) {
            for (size_t r = 0; r < values.size(); ++r)
                consider(r, estimate_utf8(column == 0 ? values[r].i : values[r].j));
        } else {
            const size_t n = column - 2;
            std::optional<size_t> largest, most_negative, not_finite;
            for (size_t r = 0; r < values.size(); ++r) {
                const double v = values[r].numbers[n];
                if (!std::isfinite(v)) {
                    if (!not_finite) not_finite = r;
                } else if (std::signbit(v)) {
                    if (!most_negative || v < values[*most_negative].numbers[n]) most_negative = r;
                } else if (!largest || v > values[*largest].numbers[n]) {
                    largest = r;
                }
            }
            std::vector<size_t> candidates;
            for (const auto& r : {largest, most_negative, not_finite})
                if (r) candidates.push_back(*r);
            std::sort(candidates.begin(), candidates.end());  // ties go to the first row
            for (const size_t r : candidates)
                consider(r, estimate(table_model_->row(r)[column]));
        }
        int width = std::max(SEGMENT_COLUMNS[column].width_px,
                             tree->horizontalHeader()->sectionSizeHint(c));
        if (widest_row >= 0)
            width = std::max(
                width, tree->sizeHintForIndex(table_model_->index(widest_row, c)).width() + 2);
        if (tree->columnWidth(c) != width) tree->setColumnWidth(c, width);
    }
    fit_fittings_column();
}

void SegmentTablePanel::fit_fittings_column() {
    const int fittings = static_cast<int>(SEGMENT_COLUMNS.size()) - 1;
    int used = 0;
    for (int c = 0; c < fittings; ++c)
        used += tree->columnWidth(c);
    const int width = std::max(SEGMENT_COLUMNS.back().width_px, tree->viewport()->width() - used);
    if (tree->columnWidth(fittings) != width) tree->setColumnWidth(fittings, width);
}

std::vector<SegmentTableModel::Row> SegmentTablePanel::selected_rows() const {
    QModelIndexList rows = tree->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<SegmentTableModel::Row> cells;
    for (const QModelIndex& index : rows) {
        const int r = index.row();
        if (r >= 0 && static_cast<size_t>(r) < table_model_->row_count())
            cells.push_back(table_model_->row(static_cast<size_t>(r)));
    }
    return cells;
}

// The window's side of the table.

void MainApp::_recalc_all_segments() {
    // Every record is tried and the views follow the document whatever fails: a record that
    // cannot be recomputed stays as stored, and the first one is named.
    std::string failure;
    SegmentList segments =
        recalculated(doc_->state().segments, doc_->state().node_elevations, &failure);
    doc_->change(QStringLiteral("Recalculate"), {.segments = std::move(segments)});
    if (!failure.empty()) throw Error(failure);
}

void MainApp::_refresh_table() {
    table_->refresh();
}

void MainApp::_update_totals() {
    table_->update_totals();
}

void MainApp::_update_totals(const Record& counted) {
    table_->update_totals(counted);
}

void MainApp::_on_tree_select() {
    const std::vector<SegmentTableModel::Row> rows = table_->selected_rows();
    if (rows.empty()) return;
    form_->show_row(rows.front());
}

}  // namespace vantrel
