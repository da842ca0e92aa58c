#pragma once

#include <array>
#include <vector>

#include <QWidget>

#include "app/segment_table_model.h"
#include "core/record.h"

class QLabel;
class QTableView;

namespace vantrel {

class ProjectDocument;

// The segment table, the buttons under it and the totals row. The rows and the totals follow
// the document; the buttons and the selection are announced by the signals.
class SegmentTablePanel : public QWidget {
    Q_OBJECT
  public:
    SegmentTablePanel(const ProjectDocument& doc, QWidget* parent);

    // The rows rebuilt from the document's segments, and the totals of those shown.
    void refresh();
    // The totals of the rows shown, with the residual pressure of the frame.
    void update_totals();
    void update_totals(const Record& counted);
    // While held, a fluid change leaves the totals as they are (a state that does not compute).
    void hold_totals(bool held) { totals_held_ = held; }
    bool totals_held() const { return totals_held_; }

    // The selected rows, top to bottom.
    std::vector<SegmentTableModel::Row> selected_rows() const;
    // Per segment index: the messages its row's mark shows; empty for none.
    void set_warnings(std::vector<std::string> texts);

  Q_SIGNALS:
    void delete_requested();
    void clear_requested();
    void selection_changed();
    // A row clicked, also one already selected (the form is filled from it again).
    void row_clicked();

  private:
    QWidget* build_table_frame();
    QWidget* build_button_row();
    QWidget* build_totals_row();
    void show_totals(const SegmentTotals& totals);
    void fit_columns();
    void fit_fittings_column();

    const ProjectDocument& doc_;
    bool totals_held_ = false;
    QTableView* tree = nullptr;
    SegmentTableModel* table_model_ = nullptr;
    QLabel* lbl_total_dp_fric = nullptr;
    QLabel* lbl_total_dp_static = nullptr;
    QLabel* lbl_total_dp_total = nullptr;
    QLabel* lbl_grand_total_p = nullptr;
    QLabel* lbl_total_hf = nullptr;
    QLabel* lbl_total_hstatic = nullptr;
    QLabel* lbl_total_htotal = nullptr;
};

}  // namespace vantrel
