#pragma once

#include <array>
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

    void set_rows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<Row> rows_;
    std::array<QString, 16> headings_;
};

}  // namespace vantrel
