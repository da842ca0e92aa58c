#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "project/segment_table.h"

namespace vantrel {

// The segment table's rows. A change hands over the values read from the records; a row's
// texts are formatted when the view first asks for them (the rows it draws, the one it
// measures) and kept until the next change, so a key release with thousands of segments
// formats only a screenful.
class SegmentTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Row = std::array<QString, 16>;

    explicit SegmentTableModel(QObject* parent = nullptr);

    // `segments`: the segment index of each row (empty: row k shows segment k).
    void set_rows(std::vector<SegmentRowValues> rows, std::vector<size_t> segments = {});
    size_t row_count() const { return values_.size(); }
    const std::vector<SegmentRowValues>& values() const { return values_; }
    // The row's cell texts.
    const Row& row(size_t r) const;
    // Per segment index: its warnings' text, shown as a mark in the row's first cell with the
    // text as its tooltip; empty for none.
    void set_warnings(const std::vector<std::string>& per_segment);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<SegmentRowValues> values_;
    mutable std::vector<std::unique_ptr<Row>> texts_;  // per row, once formatted
    std::vector<size_t> segments_;
    std::vector<QString> warnings_;  // per row
    std::array<QString, 16> headings_;
};

}  // namespace vantrel
