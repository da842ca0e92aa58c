#pragma once

#include <array>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

namespace vantrel {

// The segment table's display texts. Rebuilt as a whole at every change: a reset is far
// cheaper than re-creating thousands of item widgets at each key release.
class SegmentTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Row = std::array<QString, 16>;

    explicit SegmentTableModel(QObject* parent = nullptr);

    // `segments`: the segment index of each row (empty: row k shows segment k).
    void set_rows(std::vector<Row> rows, std::vector<size_t> segments = {});
    const std::vector<Row>& rows() const { return rows_; }
    // Per segment index: its warnings' text, shown as a mark in the row's first cell with the
    // text as its tooltip; empty for none.
    void set_warnings(const std::vector<std::string>& per_segment);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<Row> rows_;
    std::vector<size_t> segments_;
    std::vector<QString> warnings_;  // per row
    std::array<QString, 16> headings_;
};

}  // namespace vantrel
