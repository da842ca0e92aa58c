/*
 * Serves the segment table to Qt from values handed over in bulk, turning them into text one row
 * at a time. The values, the text cache and the warnings run in parallel, one element per row, and
 * are replaced together inside a model reset. Warnings arrive later by segment index and are
 * mapped to rows, so they have to be set again after each change of rows.
 */
#include "app/segment_table_model.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace vantrel {

SegmentTableModel::SegmentTableModel(QObject* parent) : QAbstractTableModel(parent) {
    for (size_t c = 0; c < SEGMENT_COLUMNS.size(); ++c)
        headings_[c] = QString::fromUtf8(SEGMENT_COLUMNS[c].heading);
}

void SegmentTableModel::set_rows(std::vector<SegmentRowValues> rows, std::vector<size_t> segments) {
    beginResetModel();
    values_ = std::move(rows);
    // Cleared before resizing: resize alone would keep texts formatted from the old values.
    texts_.clear();
    texts_.resize(values_.size());
    segments_ = std::move(segments);
    warnings_.assign(values_.size(), QString());
    endResetModel();
}

const SegmentTableModel::Row& SegmentTableModel::row(size_t r) const {
    std::unique_ptr<Row>& texts = texts_.at(r);
    if (!texts) {
        // Must give at least 16 cells, as the loop runs over the fixed width of Row. The reference
        // returned is valid until the next set_rows.
        const std::vector<std::string> cells = segment_row_cells(values_[r]);
        texts = std::make_unique<Row>();
        for (size_t c = 0; c < texts->size(); ++c)
            (*texts)[c] = QString::fromStdString(cells[c]);
    }
    return *texts;
}

void SegmentTableModel::set_warnings(const std::vector<std::string>& per_segment) {
    std::vector<QString> next(values_.size());
    for (size_t r = 0; r < values_.size(); ++r) {
        // With segments_ {4, 2}, row 0 takes the warning of segment 4. An index past the end of
        // per_segment leaves the row without one.
        const size_t k = r < segments_.size() ? segments_[r] : r;
        if (k < per_segment.size()) next[r] = QString::fromStdString(per_segment[k]);
    }
    // Unchanged warnings cause no repaint.
    if (next == warnings_) return;
    warnings_ = std::move(next);
    if (!values_.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0),
                           {Qt::DecorationRole, Qt::ToolTipRole});
}

int SegmentTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(values_.size());
}

int SegmentTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(SEGMENT_COLUMNS.size());
}

QVariant SegmentTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    if (role == Qt::DisplayRole)
        return row(static_cast<size_t>(index.row()))[static_cast<size_t>(index.column())];
    const QString& warning = warnings_[static_cast<size_t>(index.row())];
    if (index.column() == 0 && !warning.isEmpty()) {
        if (role == Qt::DecorationRole) {
            // Created on first use, when the application and its style exist, and then shared.
            static const QIcon mark =
                QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            return mark;
        }
        if (role == Qt::ToolTipRole) return warning;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(SEGMENT_COLUMNS[static_cast<size_t>(index.column())].centred
                                       ? Qt::Alignment(Qt::AlignCenter)
                                       : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant SegmentTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return headings_[static_cast<size_t>(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

}  // namespace vantrel
