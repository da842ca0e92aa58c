#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <string>

#include "app/segment_table_model.h"
#include "project/project_state.h"

namespace vantrel {

class ChoiceBox;
class ProjectDocument;
class ValidatedEntry;

// What the segment form holds, as typed.
struct SegmentFormTexts {
    QString start, end, zi, zj, L, Dmm, QLs, fittings;
};

// The segment form: the two nodes, their elevations, the pipe data and the fitting codes.
// The elevation entries follow the document's node elevations and the chosen nodes; the
// buttons are announced by the signals.
class SegmentForm : public QGroupBox {
    Q_OBJECT
  public:
    SegmentForm(const ProjectDocument& doc, QWidget* parent);

    SegmentFormTexts texts() const;
    // The node lists; the texts shown stay.
    void set_node_choices(const QStringList& ids);
    // The elevation entries show the document's elevations of the nodes shown.
    void sync_elevations();
    // A row of the segment table, written into the form.
    void show_row(const SegmentTableModel::Row& cells);
    // Every node and entry emptied, as New Project leaves the form.
    void clear();
    // The diameter entry alone gets the text (a pipe size chosen from the catalogue).
    void set_diameter(const std::string& text);
    // PVC's schedules share the schedule list with steel's, behind this prefix.
    static inline const QString kPvcSchedulePrefix = QStringLiteral("PVC ");

  Q_SIGNALS:
    void store_requested();
    void legend_requested();
    // A pipe size picked in the catalogue lists (either list).
    void pipe_size_chosen(const QString& nps, const QString& schedule);
    // A fittings method picked, by its text.
    void fittings_method_chosen(const QString& method);

  private:
    QWidget* build_pipe_size_choice();
    QWidget* build_fittings_method_choice();
    const ProjectDocument& doc_;
    NodeElevations shown_elevations_;  // what the elevation entries were last synced with
    ChoiceBox* cb_start = nullptr;
    ChoiceBox* cb_end = nullptr;
    ValidatedEntry* ent_zi = nullptr;
    ValidatedEntry* ent_zj = nullptr;
    ValidatedEntry* ent_L = nullptr;
    ValidatedEntry* ent_Dmm = nullptr;
    ValidatedEntry* ent_QLs = nullptr;
    ValidatedEntry* ent_fit_short = nullptr;
    ChoiceBox* cb_pipe_nps = nullptr;
    ChoiceBox* cb_pipe_schedule = nullptr;
    ChoiceBox* cb_fittings_method = nullptr;
};

}  // namespace vantrel
